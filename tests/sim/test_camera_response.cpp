// The camera's response: its curve, its noise through the curve, and JPEG compression as a
// webcam's.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/CameraResponse.h"
#include "sim/GaussianSource.h"

TEST(CameraResponse, TheCurveIsAPowerLawFullAtSaturation) {
    struct SCase {
        double dGamma, dSaturation;
        int nBits;
    };
    const SCase cases[] = {{1.0, 255, 8}, {2.2, 255, 12}, {2.2, 200, 8}, {0.5, 255, 12}};
    for (const SCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << k.dGamma << ", full at " << k.dSaturation
                                        << ", " << k.nBits << " bits");
        SCameraResponse s;
        s.dGamma = k.dGamma;
        s.dSaturation = k.dSaturation;
        s.nBits = k.nBits;
        ASSERT_FALSE(CCameraResponse::Check(s));
        const CCameraResponse r(s);
        const double top = (1 << k.nBits) - 1;
        for (double linear = 1; linear < k.dSaturation; linear *= 1.07)
            EXPECT_NEAR(r.Level(linear), top * std::pow(linear / k.dSaturation, 1 / k.dGamma), 0.05)
                << linear;
        EXPECT_EQ(r.Level(k.dSaturation), top);
        EXPECT_EQ(r.Level(1e9), top);
        EXPECT_EQ(r.Level(0), 0);
        EXPECT_EQ(r.Level(-3), 0);
        EXPECT_EQ(r.Level(NAN), 0);
    }
    EXPECT_TRUE(SCameraResponse().IsPlain());
    EXPECT_EQ(CCameraResponse().Level(17.25), 17.25);
}

TEST(CameraResponse, TheSensorsNoiseGoesThroughTheCurve) {
    // The noise belongs to the sensor's linear signal: through a gamma of 2.2 a spread of sigma
    // at level L comes out as the curve's slope there times sigma, and a pixel far above
    // saturation is white whatever its noise.
    SCameraResponse s;
    s.dGamma = 2.2;
    s.nBits = 12;
    const CCameraResponse r(s);
    CGaussianSource noise(5);
    const size_t n = 40000;
    for (double level : {40.0, 120.0}) {
        const std::vector<float> mean(n, static_cast<float>(level)), sigma(n, 2.0f);
        std::vector<uint16_t> out(n);
        r.ExposeRow(mean.data(), sigma.data(), noise, out.data(), n);
        double sum = 0, sum2 = 0;
        for (uint16_t v : out) {
            sum += v;
            sum2 += static_cast<double>(v) * v;
        }
        const double m = sum / n, spread = std::sqrt(sum2 / n - m * m);
        const double slope = (r.Level(level + 0.01) - r.Level(level - 0.01)) / 0.02;
        EXPECT_NEAR(m, r.Level(level), 0.05 * slope);
        EXPECT_NEAR(spread, 2.0 * slope, 0.03 * 2.0 * slope);
    }
    const std::vector<float> bright(64, 400.0f), sigma(64, 5.0f);
    std::vector<uint16_t> out(64);
    r.ExposeRow(bright.data(), sigma.data(), noise, out.data(), 64);
    for (uint16_t v : out) EXPECT_EQ(v, 4095);
}

TEST(CameraResponse, JpegKeepsTheMeanAndLosesDetailAsTheQualityFalls) {
    // A shaded disc like the mirror's, with fine noise: the JPEG picture keeps the mean, and the
    // lower the quality the further its pixels stray (the quantised coefficients of each 8 x 8
    // block, the block's mean among them, in steps that grow as the quality falls).
    const int w = 96, h = 64;
    std::vector<uint8_t> picture(static_cast<size_t>(w * h));
    CGaussianSource noise(2);
    double total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - 48.3, y - 31.7);
            const double v = (r < 28 ? 90 + 1.5 * (x - 48) : 12) + 2 * noise.Next();
            picture[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            total += picture[static_cast<size_t>(y * w + x)];
        }
    double lastError = 0;
    for (int quality : {95, 75, 30}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        std::vector<uint8_t> jpeg = picture;
        std::string error;
        ASSERT_TRUE(CCameraResponse::JpegRoundTrip(jpeg, w, h, quality, &error)) << error;
        double sum = 0, sum2 = 0;
        for (size_t i = 0; i < jpeg.size(); ++i) {
            const double d = static_cast<double>(jpeg[i]) - picture[i];
            sum += jpeg[i];
            sum2 += d * d;
        }
        EXPECT_NEAR(sum / jpeg.size(), total / picture.size(), 0.5);
        const double rms = std::sqrt(sum2 / jpeg.size());
        if (quality == 95) {
            EXPECT_LT(rms, 2.0);  // below the picture's own noise
        }
        EXPECT_GT(rms, lastError);
        lastError = rms;
    }
    std::vector<uint8_t> none;
    std::string error;
    EXPECT_FALSE(CCameraResponse::JpegRoundTrip(none, w, h, 75, &error));
    EXPECT_FALSE(error.empty());
}

TEST(CameraResponse, ImpossibleCamerasAreTold) {
    struct SCase {
        double dGamma, dSaturation;
        int nBits, nJpeg;
    };
    const SCase bad[] = {{0, 255, 8, 0},     {NAN, 255, 8, 0},  {2.2, 0, 8, 0},
                         {2.2, 255, 10, 0},  {2.2, 255, 16, 0}, {2.2, 255, 8, 101},
                         {2.2, 255, 8, -1},  {2.2, 255, 12, 80}};
    for (const SCase& b : bad) {
        SCameraResponse s;
        s.dGamma = b.dGamma;
        s.dSaturation = b.dSaturation;
        s.nBits = b.nBits;
        s.nJpegQuality = b.nJpeg;
        EXPECT_TRUE(CCameraResponse::Check(s)) << b.dGamma << " " << b.nBits << " " << b.nJpeg;
    }
}
