// The right-minus-left difference of a zone's circle and the mean brightness inside a disc.
#include <gtest/gtest.h>

#include <climits>

#include "TestFrames.h"
#include "imaging/IntensityBitmap.h"

namespace {

// One frame of the picture into a fresh accumulator.
void Accumulate(CIntensityBitmap& b, const CTestFrame& f, int frames = 1) {
    b.ResetSums(f.Header());
    for (int i = 0; i < frames; ++i) b.AddFrame(f.Header());
}

}  // namespace

TEST(ZoneDifference, SignFollowsTheBrighterSide) {
    // Bright strictly right of column 20 (or left of it), dark elsewhere; the samples of a
    // radius >= 2 lie at least one column off the centre, so the difference is the full 255.
    const CTestFrame right(41, 41, 24, [](int x, int) { return Grey(x > 20 ? 200 : 10); });
    const CTestFrame left(41, 41, 24, [](int x, int) { return Grey(x < 20 ? 200 : 10); });
    CIntensityBitmap r, l;
    Accumulate(r, right);
    Accumulate(l, left);
    for (int radius = 2; radius <= 20; ++radius) {
        SCOPED_TRACE(radius);
        EXPECT_EQ(r.ZoneDifference(20, 20, radius, 0), 255);
        EXPECT_EQ(l.ZoneDifference(20, 20, radius, 0), -255);
    }
    // A radius of 0 samples the centre 180 times; at 1 every offset truncates to 0 as well.
    EXPECT_EQ(r.ZoneDifference(20, 20, 0, 0), 0);
    EXPECT_EQ(r.ZoneDifference(20, 20, 1, 0), 0);
    EXPECT_EQ(l.ZoneDifference(20, 20, 1, 0), 0);
}

TEST(ZoneDifference, MirrorSymmetricImageGivesZero) {
    // Symmetric about column 15, textured along both axes.
    const CTestFrame f(31, 25, 24, [](int x, int y) {
        const int d = x > 15 ? x - 15 : 15 - x;
        return Grey((d * 23 + y * 7) % 256);
    });
    CIntensityBitmap b;
    Accumulate(b, f);
    for (int radius = 0; radius <= 14; ++radius) {
        SCOPED_TRACE(radius);
        EXPECT_EQ(b.ZoneDifference(15, 12, radius, 0), 0);
        EXPECT_EQ(b.ZoneDifference(15, 12, radius, 2), 0);
    }
}

TEST(ZoneDifference, CircleBeyondTheImageIsSafe) {
    const CTestFrame f(20, 20, 24, [](int x, int) { return Grey(x * 10); });
    CIntensityBitmap b;
    Accumulate(b, f);
    // Far beyond the image every sample is outside: level 0 on both sides.
    EXPECT_EQ(b.ZoneDifference(10, 10, 1000, 0), 0);
    EXPECT_EQ(b.ZoneDifference(10, 10, INT_MAX, 0), 0);
    EXPECT_EQ(b.ZoneDifference(INT_MIN, INT_MAX, 5, 0), 0);
    // Partly outside on the left: the samples outside count as dark, so the right side wins.
    EXPECT_GT(b.ZoneDifference(2, 10, 8, 0), 0);
}

TEST(DiscMean, CoversTheChordsOfTheDisc) {
    // The disc of radius 2 has rows of half-width 0, 1, 2, 1, 0: 13 pixels of grey 30 in a
    // field of 200. Any pixel more or less would move the mean.
    auto inDisc = [](int x, int y) {
        const int dx = x - 5 < 0 ? 5 - x : x - 5, dy = y - 5 < 0 ? 5 - y : y - 5;
        const int e[] = {2, 1, 0};
        return dy <= 2 && dx <= e[dy];
    };
    const CTestFrame f(11, 11, 24, [&](int x, int y) { return Grey(inDisc(x, y) ? 30 : 200); });
    CIntensityBitmap b;
    Accumulate(b, f, 2);
    EXPECT_EQ(b.DiscMean(5, 5, 2), 30);
    // Radius 0: the single pixel's sum over the frames and the three channels.
    EXPECT_EQ(b.DiscMean(5, 5, 0), 30);
    EXPECT_EQ(b.DiscMean(0, 0, 0), 200);
}

TEST(DiscMean, CountsOnlyPixelsInsideTheImage) {
    const CTestFrame f = UniformFrame(16, 12, 90);
    CIntensityBitmap b;
    // No frame yet: nothing to average.
    b.ResetSums(f.Header());
    EXPECT_EQ(b.DiscMean(8, 6, 3), 0);
    b.AddFrame(f.Header());

    struct Case { int x, y, n, mean; } cases[] = {
        {8, 6, 3, 90},            // inside
        {0, 0, 5, 90},            // a quarter inside: still the mean of its pixels
        {15, 11, 40, 90},         // covers the whole image
        {8, 6, INT_MAX, 90},      // radius beyond any image
        {-10, 6, 5, 0},           // wholly outside: no pixel
        {8, 100, 50, 0},
        {INT_MIN, INT_MAX, 3, 0},
        {8, 6, -1, 0},            // no disc
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.n);
        EXPECT_EQ(b.DiscMean(c.x, c.y, c.n), c.mean);
    }
}
