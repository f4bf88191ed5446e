// The camera's exposure stage: a noise-free picture of mean grey levels goes in, read and shot
// noise drawn from seeded generators is added, and the levels are rounded to the bytes of a grey
// picture or of a 24-bit frame. Every virtual camera's picture goes through it, whatever drew
// the mean levels.
#pragma once

#include <cstddef>
#include <cstdint>

// The camera's noise, in grey levels.
struct SCameraNoise {
    double dReadNoise = 2.0;  // standard deviation on every pixel
    // Shot noise: the signal counts this many photo-electrons per grey level, so its variance in
    // levels squared is level / dElectronsPerLevel. 0 turns it off.
    double dElectronsPerLevel = 40.0;
};

// Where an exposure's levels go. Picture row y (0 the top) starts at pFirstRow + y x nRowStride
// bytes, so storage bottom row first, as in a DIB, has a negative stride. A pixel is one grey
// byte, or three (blue, green and red alike) for a 24-bit frame.
struct SExposureTarget {
    uint8_t* pFirstRow = nullptr;
    ptrdiff_t nRowStride = 0;
    int nBytesPerPixel = 1;  // 1 or 3
};

class CNoiseSource {
public:
    explicit CNoiseSource(uint64_t seed = 1);

    // Starts this seed's exposures again from the first.
    void Seed(uint64_t seed);
    // Exposures made since the seed was set.
    uint64_t Exposures() const { return m_nExposure; }

    // One exposure of a width x height picture of mean levels (top row first): each pixel is
    // mean + sigma x a fresh standard normal deviate, sigma^2 = read^2 + max(mean, 0) / electrons
    // per level, rounded to the nearest whole level and held to 0 .. 255 (a NaN mean is black).
    // The deviates of row y come from generators seeded by the seed, the exposure's number and y
    // alone, so the picture is the same however the rows are shared out; they are shared with
    // the image passes' pool of threads. Each call is the next exposure.
    void Expose(const float* mean, int width, int height, const SCameraNoise& noise,
                const SExposureTarget& target);

    // The ways this processor can draw a row, the plain loop first and the fastest last; Expose
    // takes the fastest. For tests, which hold them to the same pixels.
    static int ExposeVariants();
    // Row y of exposure number `exposure` (0 the first after seeding) as Expose draws it, with
    // the given variant: n pixels of bytesPerPixel (1 or 3) bytes into out. With stream, 24-bit
    // levels may be stored past the caches (Expose does so for frames far larger than them);
    // the bytes are the same.
    void ExposeRow(int variant, uint64_t exposure, int64_t y, const float* mean,
                   const SCameraNoise& noise, uint8_t* out, size_t n, int bytesPerPixel,
                   bool stream = false) const;

    // Generators a row draws from side by side, and the pixels one draw of them all covers.
    static constexpr int kLanes = 8;
    static constexpr size_t kStepPixels = 32;
    // The low 12 bits of a 16-bit quarter of a draw select one of 4096 equally probable cells of
    // the normal distribution (its median value). The levels are rounded to whole grey levels,
    // far coarser than these cells.
    static constexpr uint32_t kCellMask = 0xFFF;

private:
    uint64_t m_nSeed = 1;
    uint64_t m_nExposure = 0;
};
