// The camera's noise: every way the processor can draw an exposure gives the same pixels, whole
// steps and the tails of rows alike, and the 24-bit output is the grey output three times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/NoiseSource.h"

namespace {

// Means across the whole range and beyond it, and spreads from none to absurd, so that levels
// are rounded, held to black and white, and converted from values far past 255.
void TestRow(size_t n, std::vector<float>& mean, std::vector<float>& sigma) {
    mean.resize(n);
    sigma.resize(n);
    for (size_t i = 0; i < n; ++i) {
        mean[i] = static_cast<float>(static_cast<int>(i * 37 % 300) - 20) + 0.25f * (i % 4);
        const float spreads[] = {0.0f, 0.5f, 2.3f, 40.0f, 1e30f};
        sigma[i] = spreads[i % 5];
    }
    if (n > 3) mean[3] = std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

TEST(NoiseSource, EveryVariantGivesThePixelsOfThePlainLoop) {
    const size_t widths[] = {1, 15, 16, 17, 31, 32, 33, 37, 64, 100, 1921};
    for (int variant = 1; variant < CNoiseSource::ExposeVariants(); ++variant) {
        for (bool bgr : {false, true}) {
            CNoiseSource plain(99), other(99);
            for (size_t n : widths) {
                SCOPED_TRACE(testing::Message() << "variant " << variant << ", width " << n
                                                << (bgr ? ", 24 bits" : ", grey"));
                std::vector<float> mean, sigma;
                TestRow(n, mean, sigma);
                const size_t bytes = n * (bgr ? 3 : 1);
                // Exactly as long as the row: a store past it shows under AddressSanitizer.
                std::vector<uint8_t> a(bytes), b(bytes);
                plain.ExposeVariant(0, mean.data(), sigma.data(), a.data(), n, bgr);
                other.ExposeVariant(variant, mean.data(), sigma.data(), b.data(), n, bgr);
                ASSERT_EQ(a, b);
            }
        }
    }
}

TEST(NoiseSource, LevelsAreRoundedAndHeldToTheByte) {
    // With no spread the level is the mean rounded half up, black below 0.5 and for NaN, white
    // from 254.5 on; the 24-bit output repeats it three times and draws the same deviates.
    const std::vector<float> mean = {-3.0f, 0.49f, 0.5f, 17.4f, 17.6f, 254.49f, 254.5f, 1e9f,
                                     std::numeric_limits<float>::quiet_NaN()};
    const std::vector<uint8_t> expected = {0, 0, 1, 17, 18, 254, 255, 255, 0};
    const std::vector<float> none(mean.size(), 0.0f);
    CNoiseSource grey(5), bgr(5);
    std::vector<uint8_t> g(mean.size()), c(3 * mean.size());
    grey.Expose(mean.data(), none.data(), g.data(), mean.size());
    bgr.ExposeBgr(mean.data(), none.data(), c.data(), mean.size());
    EXPECT_EQ(g, expected);
    for (size_t i = 0; i < mean.size(); ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c[3 * i + k], expected[i]) << i;
    }

    std::vector<float> flat(1000, 100.0f), spread(1000, 3.0f);
    std::vector<uint8_t> a(1000), b(3000);
    grey.Expose(flat.data(), spread.data(), a.data(), a.size());
    bgr.ExposeBgr(flat.data(), spread.data(), b.data(), a.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(b[3 * i + 1], a[i]) << i;
}
