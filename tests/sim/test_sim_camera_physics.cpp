// The virtual camera with the stand's physics: the wave-optics picture, the camera's response,
// the mirror's radius drifting with the stand's clock and the air moving with it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture/SimCamera.h"

namespace {

// A small picture without noise, so frames show the renderers' levels rounded.
RenderConfig Quiet() {
    RenderConfig c;
    c.nWidth = 200;
    c.nHeight = 150;
    c.dCenterX = 100.3;
    c.dCenterY = 74.6;
    c.dRadiusPx = 60;
    c.dReadNoise = 0;
    c.dElectronsPerLevel = 0;
    return c;
}

// The sum of blue, green and red of picture pixel (x, y) (y from the top).
int Sum(const BITMAPINFOHEADER* h, int x, int y) {
    const int stride = (h->biWidth * 3 + 3) / 4 * 4;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(h) + 40 + (h->biHeight - 1 - y) * stride + 3 * x;
    return p[0] + p[1] + p[2];
}

}  // namespace

TEST(SimCameraPhysics, FramesShowTheWaveOpticsPictureThroughTheCamerasResponse) {
    CVirtualStage stage;
    stage.SetRocPosition(2400.2);
    stage.SetKnifePosition(0.01);
    const RenderConfig c = Quiet();
    for (int bits : {8, 12}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        SStandPhysics physics;
        physics.bWaveOptics = true;
        physics.camera.nBits = bits;
        physics.camera.dGamma = 2.2;
        CSimCamera camera(stage, c, physics);
        ASSERT_TRUE(camera.IsReady()) << *camera.Error();
        const SStandState state = camera.StandState();
        const BITMAPINFOHEADER* frame = camera.GetFrame();
        ASSERT_NE(frame, nullptr);
        CWaveRenderer wave(c);
        const std::vector<float>& mean = wave.MeanLevels(state);
        const CCameraResponse response(physics.camera);
        for (int y = 10; y < c.nHeight; y += 23)
            for (int x = 5; x < c.nWidth; x += 17) {
                const double level = response.Level(mean[static_cast<size_t>(y * c.nWidth + x)]);
                const double top = (1 << bits) - 1;
                // A 12-bit level reaches the 8-bit frame as a real camera's counts do: scaled,
                // the fraction of a level dithered.
                EXPECT_NEAR(Sum(frame, x, y) / 3.0, level * 255 / top, bits == 8 ? 0.5 : 1.0)
                    << x << "," << y;
            }
    }
}

TEST(SimCameraPhysics, FramesTooSteepForTheGridAreCounted) {
    // A 400 mm f/4 paraboloid at its centre of curvature needs more than one sample a pixel; a
    // grid held to one is too coarse, and the camera counts each such frame.
    CVirtualStage stage;
    stage.SetKnifePosition(0.01);
    RenderConfig c = Quiet();
    c.mirror.dDiameter = 400;
    c.mirror.dRoc = 3200;
    for (const int most : {1, 32}) {
        SStandPhysics physics;
        physics.bWaveOptics = true;
        physics.wave.nMaxOversampling = most;
        CSimCamera camera(stage, c, physics);
        ASSERT_TRUE(camera.IsReady()) << *camera.Error();
        stage.SetRocPosition(3200);
        ASSERT_NE(camera.GetFrame(), nullptr);
        ASSERT_NE(camera.GetFrame(), nullptr);
        EXPECT_EQ(camera.UndersampledFrames(), most == 1 ? 2 : 0);
    }
}

TEST(SimCameraPhysics, TheRadiusDriftsAndTheAirMovesWithTheStandsClock) {
    CVirtualStage stage;
    stage.SetRocPosition(2400.2);
    SStandPhysics physics;
    physics.bWaveOptics = true;
    physics.dRocDriftUmPerMin = 6;  // 0.1 um a second
    CSimCamera camera(stage, Quiet(), physics);
    ASSERT_TRUE(camera.IsReady());
    EXPECT_EQ(camera.FrameInterval(), 1.0);
    for (int i = 0; i < 30; ++i) camera.GetFrame();
    EXPECT_DOUBLE_EQ(camera.Time(), 30.0);
    EXPECT_NEAR(camera.RocDrift(), 0.003, 1e-12);
    // A grown radius moves every null away from the mirror: the tester stands that much nearer.
    EXPECT_NEAR(camera.StandState().dKnife, 2400.2 - 0.003, 1e-9);
    camera.SetFrameInterval(1.0 / 30);
    camera.GetFrame();
    EXPECT_NEAR(camera.Time(), 30 + 1.0 / 30, 1e-12);

    // Moving air: a new state every frame; still air and a drift of nothing keep the picture.
    auto twoFrames = [&](const SStandPhysics& p) {
        CSimCamera air(stage, Quiet(), p);
        const BITMAPINFOHEADER* f = air.GetFrame();
        std::vector<int> first;
        for (int x = 40; x < 160; ++x) first.push_back(Sum(f, x, 75));
        f = air.GetFrame();
        int changed = 0;
        for (int x = 40; x < 160; ++x) changed += Sum(f, x, 75) != first[static_cast<size_t>(x - 40)];
        return changed;
    };
    SStandPhysics moving;
    moving.bWaveOptics = true;
    moving.air.dR0 = 30;
    moving.air.dSpeed = 50;
    EXPECT_GT(twoFrames(moving), 20);
    SStandPhysics still;
    still.bWaveOptics = true;
    EXPECT_EQ(twoFrames(still), 0);
}

TEST(SimCameraPhysics, PhysicsTheStandCannotSimulateIsTold) {
    CVirtualStage stage;
    SStandPhysics air;
    air.air.dR0 = 30;  // moving air without wave optics
    CSimCamera camera(stage, Quiet(), air);
    EXPECT_FALSE(camera.IsReady());
    ASSERT_TRUE(camera.Error());
    EXPECT_NE(camera.Error()->find("wave"), std::string::npos);
    EXPECT_EQ(camera.GetFrame(), nullptr);
    SStandPhysics jpeg;
    jpeg.camera.nBits = 12;
    jpeg.camera.nJpegQuality = 80;
    EXPECT_FALSE(CSimCamera(stage, Quiet(), jpeg).IsReady());
}
