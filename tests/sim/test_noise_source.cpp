// The camera's exposure stage: every way the processor can draw a row gives the same pixels,
// whole steps and the tails of rows alike; the picture does not depend on how many threads drew
// it; levels are rounded and held to the byte; rows and exposures draw unrelated noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/ImagingThreads.h"
#include "sim/NoiseSource.h"

namespace {

// Means across the whole range and beyond it, NaN among them, so that levels are rounded, held
// to black and white, and converted from values far past 255.
std::vector<float> TestRow(size_t n) {
    std::vector<float> mean(n);
    for (size_t i = 0; i < n; ++i) {
        mean[i] = static_cast<float>(static_cast<int>(i * 37 % 300) - 20) + 0.25f * (i % 4);
    }
    if (n > 3) mean[3] = std::numeric_limits<float>::quiet_NaN();
    if (n > 5) mean[5] = 1e30f;
    return mean;
}

// A picture of `height` rows of the test row.
std::vector<float> TestPicture(int width, int height) {
    std::vector<float> picture;
    for (int y = 0; y < height; ++y) {
        const std::vector<float> row = TestRow(static_cast<size_t>(width) + y % 7);
        picture.insert(picture.end(), row.begin() + y % 7, row.end());
    }
    return picture;
}

std::vector<uint8_t> ExposeGrey(CNoiseSource& source, const std::vector<float>& mean, int width,
                                int height, const SCameraNoise& noise) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    source.Expose(mean.data(), width, height, noise, {out.data(), width, 1});
    return out;
}

double Correlation(const uint8_t* a, const uint8_t* b, size_t n) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (size_t i = 0; i < n; ++i) {
        sa += a[i];
        sb += b[i];
        saa += double(a[i]) * a[i];
        sbb += double(b[i]) * b[i];
        sab += double(a[i]) * b[i];
    }
    const double ma = sa / n, mb = sb / n;
    return (sab / n - ma * mb) / std::sqrt((saa / n - ma * ma) * (sbb / n - mb * mb));
}

}  // namespace

TEST(NoiseSource, EveryVariantGivesThePixelsOfThePlainLoop) {
    const size_t widths[] = {1, 15, 16, 17, 31, 32, 33, 37, 64, 100, 1921};
    // No noise, the camera's, shot noise alone, and a spread far past the levels.
    const SCameraNoise noises[] = {{0, 0}, {2.0, 40.0}, {0, 3.0}, {1e30, 1e-30}};
    const CNoiseSource source(99);
    for (int variant = 1; variant < CNoiseSource::ExposeVariants(); ++variant) {
        for (int bytes : {1, 3}) {
            for (const SCameraNoise& noise : noises) {
                for (size_t n : widths) {
                    SCOPED_TRACE(testing::Message() << "variant " << variant << ", width " << n
                                                    << ", " << bytes << " bytes, read noise "
                                                    << noise.dReadNoise);
                    const std::vector<float> mean = TestRow(n);
                    // Exactly as long as the row: a store past it shows under AddressSanitizer.
                    std::vector<uint8_t> a(n * bytes), b(n * bytes);
                    source.ExposeRow(0, 3, 17, mean.data(), noise, a.data(), n, bytes);
                    source.ExposeRow(variant, 3, 17, mean.data(), noise, b.data(), n, bytes);
                    ASSERT_EQ(a, b);
                    // Streamed past the caches, as large frames are: from an aligned start.
                    CImageBuffer<uint8_t> streamed(n * bytes);
                    source.ExposeRow(variant, 3, 17, mean.data(), noise, streamed.data(), n, bytes,
                                     true);
                    ASSERT_TRUE(std::equal(a.begin(), a.end(), streamed.data()));
                }
            }
        }
    }
}

TEST(NoiseSource, LevelsAreRoundedAndHeldToTheByte) {
    // With no noise the level is the mean rounded half up, black below 0.5 and for NaN, white
    // from 254.5 on; the 24-bit output repeats it three times.
    const std::vector<float> mean = {-3.0f, 0.49f, 0.5f, 17.4f, 17.6f, 254.49f, 254.5f, 1e9f,
                                     std::numeric_limits<float>::quiet_NaN()};
    const std::vector<uint8_t> expected = {0, 0, 1, 17, 18, 254, 255, 255, 0};
    const int n = static_cast<int>(mean.size());
    CNoiseSource grey(5), bgr(5);
    EXPECT_EQ(ExposeGrey(grey, mean, n, 1, {0, 0}), expected);
    std::vector<uint8_t> c(3 * mean.size());
    bgr.Expose(mean.data(), n, 1, {0, 0}, {c.data(), 3 * n, 3});
    for (size_t i = 0; i < mean.size(); ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c[3 * i + k], expected[i]) << i;
    }
    // With noise, grey and 24-bit exposures of the same number draw the same deviates.
    const std::vector<float> flat(1000, 100.0f);
    const std::vector<uint8_t> a = ExposeGrey(grey, flat, 1000, 1, {3.0, 0});
    std::vector<uint8_t> b(3000);
    bgr.Expose(flat.data(), 1000, 1, {3.0, 0}, {b.data(), 3000, 3});
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(b[3 * i + 1], a[i]) << i;
}

TEST(NoiseSource, ThePictureIsTheSameOnAnyNumberOfThreadsAndInEitherRowOrder) {
    // Large enough that the pool shares its rows out; odd widths leave tails in every row.
    const int width = 1021, height = 700;
    const std::vector<float> mean = TestPicture(width, height);
    const SCameraNoise noise{2.0, 40.0};
    std::vector<std::vector<uint8_t>> pictures;
    for (int threads : {1, 2, 4}) {
        CImagingThreads setting(threads);
        CNoiseSource source(11);
        ExposeGrey(source, mean, width, height, noise);  // the first exposure, passed over
        pictures.push_back(ExposeGrey(source, mean, width, height, noise));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[0], pictures[2]);

    // Row y is ExposeRow's row y of that exposure, wherever it is stored: here bottom row first
    // with padding, as in a frame DIB.
    const CNoiseSource rows(11);
    const int stride = 3 * width + 1;
    std::vector<uint8_t> dib(static_cast<size_t>(stride) * height);
    CNoiseSource source(11);
    source.Expose(mean.data(), width, height, noise, {dib.data(), stride, 3});
    source.Expose(mean.data(), width, height, noise,
                  {dib.data() + static_cast<size_t>(height - 1) * stride, -stride, 3});
    EXPECT_EQ(source.Exposures(), 2u);
    std::vector<uint8_t> row(3 * static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        rows.ExposeRow(CNoiseSource::ExposeVariants() - 1, 1, y, mean.data() + size_t(y) * width,
                       noise, row.data(), width, 3);
        const uint8_t* stored = dib.data() + static_cast<size_t>(height - 1 - y) * stride;
        ASSERT_TRUE(std::equal(row.begin(), row.end(), stored)) << y;
        ASSERT_EQ(stored[3 * width], 0) << "the padding byte is left alone, row " << y;
        ASSERT_EQ(pictures[0][size_t(y) * width], row[0]) << y;
    }
}

TEST(NoiseSource, AFrameLargeEnoughToBeStreamedHoldsTheSameLevels) {
    // 2048 x 2048: past the size from which the 24-bit rows go past the caches, each row 32-byte
    // aligned as the virtual camera's frames are.
    const int width = 2048, height = 2048;
    const std::vector<float> mean = TestPicture(width, height);
    const SCameraNoise noise{2.0, 40.0};
    const size_t stride = 3 * width;
    CImageBuffer<uint8_t> frame(stride * height);
    CNoiseSource source(5);
    source.Expose(mean.data(), width, height, noise, {frame.data(), static_cast<ptrdiff_t>(stride), 3});
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < height; y += 97) {
        source.ExposeRow(0, 0, y, mean.data() + size_t(y) * width, noise, row.data(), width, 3);
        ASSERT_TRUE(std::equal(row.begin(), row.end(), frame.data() + size_t(y) * stride)) << y;
    }
}

TEST(NoiseSource, RowsAndExposuresDrawUnrelatedNoiseAndTheSeedRepeatsIt) {
    const int width = 4096, height = 4;
    const std::vector<float> flat(static_cast<size_t>(width) * height, 100.0f);
    const SCameraNoise noise{3.0, 0};
    CNoiseSource source(7);
    const std::vector<uint8_t> first = ExposeGrey(source, flat, width, height, noise);
    const std::vector<uint8_t> second = ExposeGrey(source, flat, width, height, noise);
    // Each pair of neighbouring rows, and each row against itself one exposure on: a seeding
    // that left out the row or the exposure would repeat the noise (correlation 1).
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = first.data() + static_cast<size_t>(y) * width;
        if (y + 1 < height) {
            EXPECT_LT(std::abs(Correlation(row, row + width, width)), 0.06) << y;
        }
        EXPECT_LT(std::abs(Correlation(row, second.data() + size_t(y) * width, width)), 0.06) << y;
    }
    source.Seed(7);
    EXPECT_EQ(ExposeGrey(source, flat, width, height, noise), first);
    CNoiseSource other(8);
    EXPECT_NE(ExposeGrey(other, flat, width, height, noise), first);
}
