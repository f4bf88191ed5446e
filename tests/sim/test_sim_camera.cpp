// The virtual camera: frame DIBs as a capture driver delivers them, showing where the virtual
// stage's axes stand, measured the way the document measures them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "capture/SimCamera.h"
#include "imaging/IntensityBitmap.h"

namespace {

bool WriteLine(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    const std::string bytes = line + "\r\n";
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
}

// Five frames into the accumulator, as one sample of the acquisition cycle.
void Sample(CSimCamera& camera, CIntensityBitmap& image) {
    for (int i = 0; i < 5; ++i) {
        const BITMAPINFOHEADER* frame = camera.GetFrame();
        ASSERT_NE(frame, nullptr);
        if (i == 0) image.ResetSums(frame);
        image.AddFrame(frame);
    }
}

}  // namespace

TEST(SimCamera, DeliversBottomUpTwentyFourBitFrames) {
    CVirtualStage stage;
    RenderConfig config;
    config.nWidth = 61;  // 183 bytes a row, padded to 184
    config.nHeight = 40;
    config.dCenterX = 30;
    config.dCenterY = 10;
    config.dRadiusPx = 8;
    config.dReadNoise = 0;
    config.dElectronsPerLevel = 0;
    CSimCamera camera(stage, config);
    ASSERT_TRUE(camera.IsReady());
    EXPECT_EQ(camera.GetFrameSize(), (CSize{61, 40}));
    camera.SetKnifeWithdrawn(true);
    const BITMAPINFOHEADER* h = camera.GetFrame();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 4, 0u);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 61);
    EXPECT_EQ(h->biHeight, 40);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biCompression, BI_RGB);
    EXPECT_EQ(h->biSizeImage, 184u * 40u);
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(h) + 40;
    // The mirror lies in the upper part of the picture: row 10 from the top is stored as row 29.
    auto pixel = [&](int x, int y) { return bits + (39 - y) * 184 + 3 * x; };
    EXPECT_EQ(pixel(30, 10)[0], 220);
    EXPECT_EQ(pixel(30, 10)[1], 220);
    EXPECT_EQ(pixel(30, 10)[2], 220);
    EXPECT_EQ(pixel(30, 30)[0], 6);
    EXPECT_EQ(pixel(0, 0)[2], 6);
    EXPECT_EQ(camera.FramesRendered(), 1);
}

TEST(SimCamera, InvalidConfigurationIsNotReady) {
    CVirtualStage stage;
    RenderConfig config;
    config.mirror.dDiameter = -1;
    CSimCamera camera(stage, config);
    EXPECT_FALSE(camera.IsReady());
    EXPECT_TRUE(camera.Error());
    EXPECT_EQ(camera.GetFrame(), nullptr);
    EXPECT_EQ(camera.GetFrameSize(), CSize());
}

TEST(SimCamera, StandStateFollowsTheStageAndTheTester) {
    CVirtualStage stage;
    ASSERT_TRUE(stage.IsOpen()) << stage.Error();
    stage.SetRocPosition(2399.5);
    RenderConfig fixed;
    fixed.bMovingSource = false;
    CSimCamera moving(stage, RenderConfig()), still(stage, fixed);
    ASSERT_TRUE(WriteLine(stage.SlavePath(), "mgw 12800"));
    ASSERT_TRUE(WriteLine(stage.SlavePath(), "mgn 64"));
    ASSERT_NE(moving.GetFrame(), nullptr);  // polls the stage first
    EXPECT_NEAR(stage.RocPosition(), 2400.0, 1e-9);
    const SStandState m = moving.StandState(), f = still.StandState();
    EXPECT_NEAR(m.dKnife, 2400.0, 1e-9);
    EXPECT_NEAR(m.dSource, 2400.0, 1e-9);
    EXPECT_NEAR(m.dKnifeEdge, -0.0025, 1e-12);
    EXPECT_NEAR(f.dKnife, 2400.0, 1e-9);
    EXPECT_NEAR(f.dSource, 2399.5, 1e-9);  // where the ROC axis stood at the start
    still.FixSourceHere();
    EXPECT_NEAR(still.StandState().dSource, 2400.0, 1e-9);
}

// The whole sign chain, measured by the program's own image analysis: "mgs" (knife +) brightens
// the disc, "mgn" darkens it; beyond a zone's null, right minus left is positive; and the ROC
// axis moving away from the mirror ("mgw") takes the knife through the null from below.
TEST(SimCamera, ProgramMeasuresTheSignsItExpects) {
    CVirtualStage stage;
    ASSERT_TRUE(stage.IsOpen()) << stage.Error();
    CSimCamera camera(stage);
    const RenderConfig& c = camera.Renderer().Config();
    const double h = 52.5;  // 70 % zone
    const double null = camera.Renderer().Optics().MovingSourceNull(h);
    const int cx = static_cast<int>(c.dCenterX + 0.5), cy = static_cast<int>(c.dCenterY + 0.5);
    const int r = static_cast<int>(h / c.MmPerPixel());
    stage.SetRocPosition(null - 0.2);
    CIntensityBitmap image;
    Sample(camera, image);
    const int inside = image.ZoneDifference(cx, cy, r, 0);
    const int dimmer = image.DiscMean(cx, cy, 195);
    EXPECT_LT(inside, -5);

    ASSERT_TRUE(WriteLine(stage.SlavePath(), "mgs 640"));  // 0.025 mm brighter
    Sample(camera, image);
    EXPECT_GT(image.DiscMean(cx, cy, 195), dimmer + 30);
    ASSERT_TRUE(WriteLine(stage.SlavePath(), "mgn 640"));
    ASSERT_TRUE(WriteLine(stage.SlavePath(), "mgw 10240"));  // 0.4 mm away from the mirror
    Sample(camera, image);
    EXPECT_NEAR(stage.RocPosition(), null + 0.2, 1e-9);
    EXPECT_GT(image.ZoneDifference(cx, cy, r, 0), 5);
    EXPECT_NEAR(image.DiscMean(cx, cy, 195), dimmer, 3);
}
