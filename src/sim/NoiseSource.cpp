#include "NoiseSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/CpuFeatures.h"
#include "imaging/RowBands.h"
#include "imaging/RowKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

// 4096 cells: 16 KiB of floats, which stay in the first-level cache while a frame draws from
// them at random (a table of 65536 took a third longer). Their medians reach 3.67 at the tails,
// and their variance falls short of 1 by 3e-4.
constexpr int kCells = 4096;

// The inverse of the standard normal distribution function (Acklam's rational approximation,
// relative error below 1.2e-9), refined by one Halley step on erfc.
double InverseNormal(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00, 2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                               2.445134137142996e+00, 3.754408661907416e+00};
    const double low = 0.02425;
    double x;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * 3.14159265358979323846) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

// Cell i holds the median of the i-th of kCells equally probable slices of the distribution.
const std::vector<float>& NormalCells() {
    static const std::vector<float> cells = [] {
        std::vector<float> v(kCells);
        for (int i = 0; i < kCells; ++i)
            v[i] = static_cast<float>(InverseNormal((i + 0.5) / kCells));
        return v;
    }();
    return cells;
}

uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Drawing a pixel's deviate and level costs several times what an image pass spends on a pixel
// (the pass only moves its bytes), so an exposure's rows count as this much wider when the pool
// decides whether to share them out.
constexpr int64_t kDrawWeight = 4;

constexpr int kLanes = CNoiseSource::kLanes;
constexpr size_t kStepPixels = CNoiseSource::kStepPixels;

// The generators of one row: word w of generator k at [w][k], as the vector lanes take them.
struct SLanes {
    alignas(64) uint64_t s[4][kLanes];
};

// xoshiro256** generators for row y of an exposure, seeded by SplitMix64 from a key that mixes
// the seed, the exposure's number and the row, each through a SplitMix64 step of its own, so
// that neighbouring rows and exposures start from unrelated states.
SLanes RowLanes(uint64_t seed, uint64_t exposure, int64_t y) {
    uint64_t x = seed;
    uint64_t key = SplitMix64(x);
    x = key ^ exposure;
    key = SplitMix64(x);
    x = key ^ static_cast<uint64_t>(y);
    key = SplitMix64(x);
    SLanes lanes;
    x = key;
    for (auto& word : lanes.s) {
        for (uint64_t& s : word) s = SplitMix64(x);
    }
    return lanes;
}

// The noise as the kernels take it, in single precision: variance = read2 + max(mean, 0) x
// perLevel.
struct SNoiseTerms {
    float read2;
    float perLevel;
};

SNoiseTerms Terms(const SCameraNoise& noise) {
    const double perLevel = noise.dElectronsPerLevel > 0 ? 1 / noise.dElectronsPerLevel : 0.0;
    return {static_cast<float>(noise.dReadNoise * noise.dReadNoise),
            static_cast<float>(perLevel)};
}

// ---------------------------------------------------------------------------------------------
// A row's exposure. Each step draws once from each of the eight generators: 512 bits, 32
// quarters of 16 bits, a cell each. Seen as sixteen 32-bit words (word w the low or high half of
// generator w / 2's draw), pixel p of the step takes the low half of word p for p < 16 and the
// high half of word p - 16 after: the order the vector code finds them in.

// The level of one pixel: sigma and the sum as the vector code forms them (product, sum, root;
// product, sum, then the half), truncated; NaN and everything not above 0 are black, 255 and
// above white. A mean that is not above 0 (NaN too) adds no shot noise.
inline uint8_t Quantise(float mean, const SNoiseTerms& t, float deviate) {
    const float signal = mean > 0 ? mean : 0.0f;
    const float sigma = std::sqrt(t.read2 + signal * t.perLevel);
    const float v = mean + sigma * deviate + 0.5f;
    if (!(v > 0)) return 0;
    return v >= 255 ? uint8_t{255} : static_cast<uint8_t>(v);
}

inline uint64_t Rotl64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

using Draws = uint64_t[kLanes];

// One xoshiro256** step of each generator; r[k] is generator k's draw.
inline void StepLanes(SLanes& g, Draws& r) {
    auto& s = g.s;
    for (int k = 0; k < kLanes; ++k) {
        r[k] = Rotl64(s[1][k] * 5, 7) * 9;
        const uint64_t t = s[1][k] << 17;
        s[2][k] ^= s[0][k];
        s[3][k] ^= s[1][k];
        s[1][k] ^= s[2][k];
        s[0][k] ^= s[3][k];
        s[2][k] ^= t;
        s[3][k] = Rotl64(s[3][k], 45);
    }
}

inline uint32_t StepCell(const Draws& r, int p) {
    const int word = p % 16;
    const uint64_t half = r[word / 2] >> (32 * (word % 2));
    return static_cast<uint32_t>(p < 16 ? half : half >> 16) & CNoiseSource::kCellMask;
}

// A level as the output takes it: one grey byte, or blue, green and red alike.
template <int kBytes>
inline void Put(uint8_t* out, uint8_t level) {
    for (int b = 0; b < kBytes; ++b) out[b] = level;
}

// The first `count` pixels of a step (all of them, or those left at the end).
template <int kBytes>
inline void ExposeStep(const float* cells, const Draws& r, const float* mean,
                       const SNoiseTerms& t, uint8_t* out, size_t count) {
    for (size_t p = 0; p < count; ++p) {
        Put<kBytes>(out + kBytes * p, Quantise(mean[p], t, cells[StepCell(r, static_cast<int>(p))]));
    }
}

template <int kBytes>
void ExposePlain(const float* cells, SLanes& g, const float* mean, const SNoiseTerms& t,
                 uint8_t* out, size_t n) {
    Draws r;
    for (size_t i = 0; i < n; i += kStepPixels) {
        StepLanes(g, r);
        ExposeStep<kBytes>(cells, r, mean + i, t, out + kBytes * i, std::min(kStepPixels, n - i));
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZONALYZE_NOISE_AVX2 1

#define ZONALYZE_AVX2 __attribute__((target("avx2")))

ZONALYZE_AVX2 inline __m256i Rotl256(__m256i x, int k) {
    return _mm256_or_si256(_mm256_slli_epi64(x, k), _mm256_srli_epi64(x, 64 - k));
}

// Four generators, one step.
struct SLanes4 {
    __m256i s0, s1, s2, s3;
};

ZONALYZE_AVX2 inline SLanes4 Load4(const SLanes& g, int first) {
    auto at = [&](int w) ZONALYZE_AVX2 {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(&g.s[w][first]));
    };
    return {at(0), at(1), at(2), at(3)};
}

ZONALYZE_AVX2 inline __m256i Step4(SLanes4& g) {
    // rotl(s1 x 5, 7) x 9, the multiplications as shifts and adds.
    const __m256i x = Rotl256(_mm256_add_epi64(g.s1, _mm256_slli_epi64(g.s1, 2)), 7);
    const __m256i r = _mm256_add_epi64(x, _mm256_slli_epi64(x, 3));
    const __m256i t = _mm256_slli_epi64(g.s1, 17);
    g.s2 = _mm256_xor_si256(g.s2, g.s0);
    g.s3 = _mm256_xor_si256(g.s3, g.s1);
    g.s1 = _mm256_xor_si256(g.s1, g.s2);
    g.s0 = _mm256_xor_si256(g.s0, g.s3);
    g.s2 = _mm256_xor_si256(g.s2, t);
    g.s3 = Rotl256(g.s3, 45);
    return r;
}

// Eight levels from eight cells, as Quantise forms them, as 32-bit ints. Above 256 is white
// anyway; held there so that the conversion cannot overflow. A NaN mean gives no shot noise
// (max returns its second operand, 0, for a NaN) and a NaN sum, which the min leaves NaN (again
// the second operand) and converts to the smallest int, which packs to black.
ZONALYZE_AVX2 inline __m256i Levels8(const float* cells, __m256i index, const float* mean,
                                      __m256 read2, __m256 perLevel) {
    const __m256 deviate = _mm256_i32gather_ps(cells, index, 4);
    const __m256 m = _mm256_loadu_ps(mean);
    const __m256 signal = _mm256_max_ps(m, _mm256_setzero_ps());
    const __m256 sigma = _mm256_sqrt_ps(_mm256_add_ps(read2, _mm256_mul_ps(signal, perLevel)));
    const __m256 v = _mm256_add_ps(m, _mm256_mul_ps(sigma, deviate));
    return _mm256_cvttps_epi32(
        _mm256_min_ps(_mm256_set1_ps(256.0f), _mm256_add_ps(v, _mm256_set1_ps(0.5f))));
}

// Thirty-two levels as 96 bytes of blue, green, red alike. The byte shuffle stays within
// 128-bit lanes, so each of the three 32-byte stores gets the levels its lanes need there: the
// first sixteen in both lanes, the two halves as they are, the last sixteen in both.
template <bool kStream>
ZONALYZE_AVX2 inline void Store32(uint8_t* out, __m256i v) {
    if constexpr (kStream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), v);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
}

template <bool kStream>
ZONALYZE_AVX2 inline void SpreadGrey32(uint8_t* out, __m256i g) {
    const __m256i first = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,
                                           5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m256i second = _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14,
                                            15, 15, 15, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4,
                                            4, 4, 5);
    const __m256i third = _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,
                                           10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14,
                                           15, 15, 15);
    Store32<kStream>(out, _mm256_shuffle_epi8(_mm256_permute4x64_epi64(g, 0x44), first));
    Store32<kStream>(out + 32, _mm256_shuffle_epi8(g, second));
    Store32<kStream>(out + 64, _mm256_shuffle_epi8(_mm256_permute4x64_epi64(g, 0xEE), third));
}

// With kStream the 24-bit levels go straight to memory (non-temporal stores; out 32-byte
// aligned), for a frame far larger than the caches: they are not read before they have left them
// anyway, and a store that bypasses the caches does not read each line first.
template <int kBytes, bool kStream>
ZONALYZE_AVX2 void ExposeAvx2(const float* cells, SLanes& g, const float* mean,
                              const SNoiseTerms& t, uint8_t* out, size_t n) {
    SLanes4 a = Load4(g, 0), b = Load4(g, 4);
    const __m256i low = _mm256_set1_epi32(CNoiseSource::kCellMask);
    const __m256 read2 = _mm256_set1_ps(t.read2), perLevel = _mm256_set1_ps(t.perLevel);
    // The bytes of the packs come out lane by lane, which the dword permute puts in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + kStepPixels <= n; i += kStepPixels) {
        const __m256i ra = Step4(a), rb = Step4(b);
        const float* m = mean + i;
        const __m256i q0 = Levels8(cells, _mm256_and_si256(ra, low), m, read2, perLevel);
        const __m256i q1 = Levels8(cells, _mm256_and_si256(rb, low), m + 8, read2, perLevel);
        const __m256i q2 = Levels8(cells, _mm256_and_si256(_mm256_srli_epi32(ra, 16), low),
                                   m + 16, read2, perLevel);
        const __m256i q3 = Levels8(cells, _mm256_and_si256(_mm256_srli_epi32(rb, 16), low),
                                   m + 24, read2, perLevel);
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3)), order);
        if constexpr (kBytes == 1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
        } else {
            SpreadGrey32<kStream>(out + 3 * i, bytes);
        }
    }
    if constexpr (kStream) _mm_sfence();
    if (i < n) {
        alignas(32) Draws r;
        _mm256_store_si256(reinterpret_cast<__m256i*>(r), Step4(a));
        _mm256_store_si256(reinterpret_cast<__m256i*>(r + 4), Step4(b));
        ExposeStep<kBytes>(cells, r, mean + i, t, out + kBytes * i, n - i);
    }
}

#endif

}  // namespace

CNoiseSource::CNoiseSource(uint64_t seed) { Seed(seed); }

void CNoiseSource::Seed(uint64_t seed) {
    m_nSeed = seed;
    m_nExposure = 0;
}

int CNoiseSource::ExposeVariants() {
#ifdef ZONALYZE_NOISE_AVX2
    if (CpuHasAvx2()) return 2;
#endif
    return 1;
}

void CNoiseSource::ExposeRow(int variant, uint64_t exposure, int64_t y, const float* mean,
                             const SCameraNoise& noise, uint8_t* out, size_t n,
                             int bytesPerPixel, bool stream) const {
    const float* cells = NormalCells().data();
    SLanes lanes = RowLanes(m_nSeed, exposure, y);
    const SNoiseTerms t = Terms(noise);
    const bool bgr = bytesPerPixel == 3;
#ifdef ZONALYZE_NOISE_AVX2
    if (variant == 1 && CpuHasAvx2()) {
        if (bgr && stream && reinterpret_cast<uintptr_t>(out) % 32 == 0) {
            ExposeAvx2<3, true>(cells, lanes, mean, t, out, n);
        } else if (bgr) {
            ExposeAvx2<3, false>(cells, lanes, mean, t, out, n);
        } else {
            ExposeAvx2<1, false>(cells, lanes, mean, t, out, n);
        }
        return;
    }
#endif
    (void)variant;
    if (bgr) {
        ExposePlain<3>(cells, lanes, mean, t, out, n);
    } else {
        ExposePlain<1>(cells, lanes, mean, t, out, n);
    }
}

void CNoiseSource::Expose(const float* mean, int width, int height, const SCameraNoise& noise,
                          const SExposureTarget& target) {
    const uint64_t exposure = m_nExposure++;
    if (!mean || !target.pFirstRow || width <= 0 || height <= 0) return;
    const int variant = ExposeVariants() - 1;
    const auto w = static_cast<size_t>(width);
    // A frame as large as the image passes stream their pictures for is streamed too.
    const bool stream = int64_t{width} * height >= kMinStreamedPixels;
    RunRowBands(int64_t{width} * kDrawWeight, 0, height, [&](int, int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            ExposeRow(variant, exposure, y, mean + static_cast<size_t>(y) * w, noise,
                      target.pFirstRow + y * target.nRowStride, w, target.nBytesPerPixel, stream);
        }
    });
}
