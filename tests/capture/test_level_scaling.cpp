// Camera counts to 8-bit levels, and the FITS frames they come in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "capture/FitsFrame.h"
#include "capture/LevelScaling.h"

namespace {

SRawFrame Flat(int w, int h, int planes, int bitpix, uint16_t v) {
    SRawFrame f;
    f.nWidth = w;
    f.nHeight = h;
    f.nPlanes = planes;
    f.nBitPix = bitpix;
    f.samples.assign(static_cast<size_t>(w) * h * planes, v);
    return f;
}

uint8_t LevelOf(uint16_t count, SLevelWindow w) {
    w.bDither = false;
    CGreyDib dib;
    EXPECT_TRUE(ScaleToDib(Flat(1, 1, 1, 16, count), w, 1, dib));
    return dib.StoredRow(0)[0];
}

// Mean level of the right half minus that of the left, in 8-bit levels, after scaling: the
// zone difference's raw material. Counts right = left + delta; Gaussian camera noise sigma.
double MeasuredDifference(double baseCounts, double deltaCounts, double sigmaCounts, bool dither,
                          uint32_t seed) {
    const int w = 200, h = 100;
    SRawFrame f = Flat(w, h, 1, 16, 0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigmaCounts);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double c = baseCounts + (x >= w / 2 ? deltaCounts : 0.0) +
                             (sigmaCounts > 0 ? noise(rng) : 0.0);
            f.samples[static_cast<size_t>(y) * w + x] =
                static_cast<uint16_t>(std::clamp(std::lround(c), 0L, 65535L));
        }
    SLevelWindow win;
    win.bDither = dither;
    CGreyDib dib;
    EXPECT_TRUE(ScaleToDib(f, win, seed, dib));
    double left = 0, right = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = dib.StoredRow(y);
        for (int x = 0; x < w; ++x) (x >= w / 2 ? right : left) += row[3 * x];
    }
    const double n = static_cast<double>(w / 2) * h;
    return right / n - left / n;
}

}  // namespace

TEST(LevelScaling, CountsMapLinearlyOntoTheWindow) {
    struct Case {
        SLevelWindow window;
        uint16_t count;
        int level;
    } cases[] = {
        {SLevelWindow::FullRange(16), 0, 0},
        {SLevelWindow::FullRange(16), 65535, 255},
        {SLevelWindow::FullRange(16), 32768, 128},  // 127.5 rounds up
        {SLevelWindow::FullRange(16), 257, 1},      // a level is 257 counts
        {SLevelWindow::FullRange(12), 4095, 255},   // a 12-bit camera's full scale
        {SLevelWindow::FullRange(12), 8000, 255},   // beyond it: clipped
        {SLevelWindow::FullRange(12), 2048, 128},
        {{1000, 2020, false}, 999, 0},              // below black
        {{1000, 2020, false}, 1510, 128},           // 127.5 a level: halfway
        {{1000, 2020, false}, 2020, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelOf(c.count, c.window), c.level)
            << c.window.Describe() << " count " << c.count;
    EXPECT_EQ(SLevelWindow::FullRange(12).Describe(),
              "camera counts 0..4095 shown as levels 0..255 (16.06 counts a level), dithered");
    CGreyDib dib;
    EXPECT_FALSE(ScaleToDib(Flat(2, 2, 1, 16, 0), SLevelWindow{5, 5, true}, 1, dib));
}

TEST(LevelScaling, ColourPlanesBecomeBgrAndEightBitFramesPassUnchanged) {
    SRawFrame f = Flat(2, 1, 3, 8, 0);
    // R, G, B planes of two pixels.
    f.samples = {10, 20, 30, 40, 50, 60};
    CGreyDib dib;
    ASSERT_TRUE(ScaleToDib(f, SLevelWindow::FullRange(16), 1, dib));
    const uint8_t* p = dib.StoredRow(0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3], p[4], p[5]}),
              (std::vector<int>{50, 30, 10, 60, 40, 20}));
    EXPECT_EQ(dib.Header()->biBitCount, 24);
}

TEST(FitsFrame, FramesOfEachDepthSurviveTheFile) {
    for (int bitpix : {8, 16}) {
        for (int planes : {1, 3}) {
            SRawFrame f = Flat(5, 3, planes, bitpix, 0);
            for (size_t i = 0; i < f.samples.size(); ++i)
                f.samples[i] = static_cast<uint16_t>(bitpix == 8 ? i * 7 % 256 : 60000 - i * 999);
            std::string error;
            const auto bytes = EncodeFits(f, &error);
            ASSERT_TRUE(bytes) << error;
            const auto back = DecodeFits(bytes->data(), bytes->size(), &error);
            ASSERT_TRUE(back) << error;
            EXPECT_EQ(back->nWidth, 5);
            EXPECT_EQ(back->nHeight, 3);
            EXPECT_EQ(back->nPlanes, planes);
            EXPECT_EQ(back->nBitPix, bitpix);
            EXPECT_EQ(back->samples, f.samples) << bitpix << " bits, " << planes << " planes";
        }
    }
    std::string error;
    const std::string junk = "SIMPLE  = nonsense";
    EXPECT_FALSE(DecodeFits(junk.data(), junk.size(), &error));
    EXPECT_NE(error.find("no FITS file"), std::string::npos) << error;
}

// Near a zone's null the two halves differ by a fraction of an 8-bit level. Rounding each
// pixel of a quiet camera to a whole level makes that fraction vanish or jump to a whole
// level; the dithered scaling keeps it, which is what the zone differences need.
TEST(LevelScaling, DitherKeepsTheSixteenBitPrecisionOfAZoneDifference) {
    const double level = 65535.0 / 255.0;
    double worstDithered = 0, worstRounded = 0, spread = 0;
    const double sigma = 0.05 * level;  // a camera far quieter than a level
    for (int i = -10; i <= 10; ++i) {
        const double delta = 0.1 * i;  // levels
        const double base = 100.3 * level;
        const double dithered = MeasuredDifference(base, delta * level, sigma, true, 7 + i);
        const double rounded = MeasuredDifference(base, delta * level, sigma, false, 7 + i);
        worstDithered = std::max(worstDithered, std::abs(dithered - delta));
        worstRounded = std::max(worstRounded, std::abs(rounded - delta));
    }
    // The dithered difference's own scatter over frames at the null.
    double sum = 0, sumSq = 0;
    const int frames = 20;
    for (int s = 0; s < frames; ++s) {
        const double d = MeasuredDifference(100.3 * level, 0.0, sigma, true, 100 + s);
        sum += d;
        sumSq += d * d;
    }
    spread = std::sqrt(sumSq / frames - (sum / frames) * (sum / frames));
    std::printf("zone difference of 10000 pixels a half, camera noise 0.05 level: worst error "
                "%.3f level dithered, %.3f rounded; dithered scatter %.4f level\n",
                worstDithered, worstRounded, spread);
    RecordProperty("worst_dithered", std::to_string(worstDithered));
    RecordProperty("worst_rounded", std::to_string(worstRounded));
    EXPECT_LT(worstDithered, 0.02);
    EXPECT_GT(worstRounded, 0.25);
    EXPECT_LT(spread, 0.01);
}
