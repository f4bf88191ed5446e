// The row loops in plain C++ and, on x86-64, with SSE4.1 and AVX2 intrinsics. The 24-bit layout
// is why they are written by hand: its 3-byte pixels need byte shuffles to line up with 32-bit
// sums, which the compiler does not find on its own. A pixel's sum is taken with one multiply-add
// of the bytes by the weights 1, 1, 1, 0 and one of the two 16-bit halves by 1, 1.
//
// No vector load reaches past the row: a step runs only where all the bytes it loads lie inside
// the row, and the remaining pixels are left to the plain loop.
#include "RowKernels.h"

#include <algorithm>

#include "CpuFeatures.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZONALYZE_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace {

// The vector loops ask for the bytes this many pixels ahead of those they work on. A frame of
// 4K and its sums do not fit in the caches; the processor's own prefetching, which stops at every
// 4 KiB page, then leaves one thread well short of the memory's bandwidth.
constexpr int kAheadPixels = 640;

// ---------------------------------------------------------------------------------------------
// Plain loops: the formulas themselves, and the tails of the vector loops.

template <int kBytes, bool kAdd>
inline void SumRowFrom(int* __restrict cells, const uint8_t* __restrict p, int x, int width,
                       int& lo, int& hi) {
    int rowLo = lo, rowHi = hi;
    for (; x < width; ++x) {
        const int s = p[kBytes * x] + p[kBytes * x + 1] + p[kBytes * x + 2];
        const int v = kAdd ? cells[x] + s : s;
        cells[x] = v;
        rowLo = std::min(rowLo, v);
        rowHi = std::max(rowHi, v);
    }
    lo = rowLo;
    hi = rowHi;
}

template <int kBytes>
inline void DecodeRowFrom(uint32_t* __restrict out, const uint8_t* __restrict p, int x,
                          int width) {
    for (; x < width; ++x) {
        out[x] = static_cast<uint32_t>(p[kBytes * x]) |
                 (static_cast<uint32_t>(p[kBytes * x + 1]) << 8) |
                 (static_cast<uint32_t>(p[kBytes * x + 2]) << 16);
    }
}

// Both of the above over pixels x .. end - 1.
template <int kBytes, bool kAdd>
inline void ShowSumRowFrom(uint32_t* __restrict out, int* __restrict cells,
                           const uint8_t* __restrict p, int x, int end, int& lo, int& hi) {
    DecodeRowFrom<kBytes>(out, p, x, end);
    SumRowFrom<kBytes, kAdd>(cells, p, x, end, lo, hi);
}

// Ranges up to this take the level in single precision, without a division: the true value of
// (255 (c - floor) + 1/2) / range lies at least 1 / (2 range) from a whole number, and the
// product of c - floor with the rounded 255 / range, plus the rounded 1 / (2 range), comes within
// 5e-5 of it, so truncating gives the level exactly. The sums of a sample span at most 3825.
constexpr int kDirectRange = 4096;

inline void PaintRowFrom(uint32_t* __restrict out, const int* __restrict cells, int x, int width,
                         int floor, int range) {
    if (range <= kDirectRange) {
        const float scale = 255.0f / static_cast<float>(range);
        const float half = 0.5f / static_cast<float>(range);
        for (; x < width; ++x) {
            const int c = std::clamp(cells[x], floor, floor + range) - floor;
            out[x] = static_cast<uint32_t>(static_cast<float>(c) * scale + half) * 0x010101u;
        }
        return;
    }
    for (; x < width; ++x) {
        const int c = std::clamp(cells[x], floor, floor + range) - floor;
        out[x] = static_cast<uint32_t>(c * 255 / range) * 0x010101u;
    }
}

template <int kBytes, bool kAdd>
void SumRowPlain(int* cells, const uint8_t* p, int width, int& lo, int& hi) {
    SumRowFrom<kBytes, kAdd>(cells, p, 0, width, lo, hi);
}

template <int kBytes>
void DecodeRowPlain(uint32_t* out, const uint8_t* p, int width, bool) {
    DecodeRowFrom<kBytes>(out, p, 0, width);
}

template <int kBytes, bool kAdd>
void ShowSumRowPlain(uint32_t* out, int* cells, const uint8_t* p, int width, int& lo, int& hi,
                     bool) {
    ShowSumRowFrom<kBytes, kAdd>(out, cells, p, 0, width, lo, hi);
}

void PaintRowPlain(uint32_t* out, const int* cells, int width, int floor, int range, bool) {
    PaintRowFrom(out, cells, 0, width, floor, range);
}

inline int64_t SumCellsFrom(const int* cells, int x, int width) {
    int64_t total = 0;
    for (; x < width; ++x) total += cells[x];
    return total;
}

int64_t SumCellsPlain(const int* cells, int width) { return SumCellsFrom(cells, 0, width); }

const SRowKernels kPlain = {
    "plain",
    SumRowPlain<3, true>,  SumRowPlain<4, true>, SumRowPlain<3, false>, SumRowPlain<4, false>,
    DecodeRowPlain<3>,     DecodeRowPlain<4>,
    ShowSumRowPlain<3, true>, ShowSumRowPlain<4, true>, ShowSumRowPlain<3, false>,
    ShowSumRowPlain<4, false>,
    PaintRowPlain,
    SumCellsPlain,
};

#ifdef ZONALYZE_X86_KERNELS

// ---------------------------------------------------------------------------------------------
// SSE4.1 (with SSSE3's byte shuffle): four pixels a step.

#define ZONALYZE_SSE41 __attribute__((target("sse4.1")))

// Addresses past the row's end are only asked for, never read, so they are formed as numbers.
inline void Ahead(const void* base, int64_t bytes) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(base) + bytes),
                 _MM_HINT_T0);
}

// The same for bytes about to be written: a store to a line not in the cache waits for the line
// to be read first, which asking early hides as well.
inline void AheadToWrite(const void* base, int64_t bytes) {
    __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(base) + bytes),
                       1, 3);
}

namespace sse41 {

// Four 24-bit pixels (12 of the 16 bytes loaded) spread to blue, green, red, 0.
ZONALYZE_SSE41 inline __m128i Spread24(const uint8_t* p) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
}

ZONALYZE_SSE41 inline __m128i PixelSums(__m128i bgrx) {
    return _mm_madd_epi16(_mm_maddubs_epi16(bgrx, _mm_set1_epi32(0x00010101)),
                          _mm_set1_epi16(1));
}

template <int kBytes>
ZONALYZE_SSE41 inline __m128i Sums4(const uint8_t* p) {
    if constexpr (kBytes == 3) return PixelSums(Spread24(p));
    return PixelSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

ZONALYZE_SSE41 inline int MinLane(__m128i v) {
    v = _mm_min_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

ZONALYZE_SSE41 inline int MaxLane(__m128i v) {
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

// The last x at which a step of four pixels loads only bytes of the row: 16 bytes from 3x.
template <int kBytes>
constexpr int LastStep(int width) { return kBytes == 3 ? width - 6 : width - 4; }

template <int kBytes>
ZONALYZE_SSE41 inline __m128i Decode4(const uint8_t* p) {
    if constexpr (kBytes == 3) return Spread24(p);
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                         _mm_set1_epi32(0x00FFFFFF));
}

// Sums added onto or stored into the cells, with kShow the picture words written from the same
// load.
template <int kBytes, bool kAdd, bool kShow>
ZONALYZE_SSE41 void SumRowAs(uint32_t* out, int* cells, const uint8_t* p, int width, int& lo,
                             int& hi) {
    __m128i vlo = _mm_set1_epi32(lo), vhi = _mm_set1_epi32(hi);
    const int last = LastStep<kBytes>(width);
    int x = 0;
    for (; x <= last; x += 4) {
        if (x % 16 == 0) {
            Ahead(p, kBytes * (x + kAheadPixels));
            if constexpr (kAdd) {
                Ahead(cells, 4 * (x + kAheadPixels));
            } else {
                AheadToWrite(cells, 4 * (x + kAheadPixels));
            }
            if constexpr (kShow) AheadToWrite(out, 4 * (x + kAheadPixels));
        }
        __m128i v;
        if constexpr (kShow) {
            const __m128i px = Decode4<kBytes>(p + kBytes * x);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), px);
            v = PixelSums(px);
        } else {
            v = Sums4<kBytes>(p + kBytes * x);
        }
        auto* c = reinterpret_cast<__m128i*>(cells + x);
        if constexpr (kAdd) v = _mm_add_epi32(v, _mm_loadu_si128(c));
        _mm_storeu_si128(c, v);
        vlo = _mm_min_epi32(vlo, v);
        vhi = _mm_max_epi32(vhi, v);
    }
    lo = MinLane(vlo);
    hi = MaxLane(vhi);
    if constexpr (kShow) {
        ShowSumRowFrom<kBytes, kAdd>(out, cells, p, x, width, lo, hi);
    } else {
        SumRowFrom<kBytes, kAdd>(cells, p, x, width, lo, hi);
    }
}

template <int kBytes, bool kAdd>
ZONALYZE_SSE41 void SumRow(int* cells, const uint8_t* p, int width, int& lo, int& hi) {
    SumRowAs<kBytes, kAdd, false>(nullptr, cells, p, width, lo, hi);
}

// This set writes the picture words through the caches only.
template <int kBytes, bool kAdd>
ZONALYZE_SSE41 void ShowSumRow(uint32_t* out, int* cells, const uint8_t* p, int width, int& lo,
                               int& hi, bool) {
    SumRowAs<kBytes, kAdd, true>(out, cells, p, width, lo, hi);
}

template <int kBytes>
ZONALYZE_SSE41 void DecodeRow(uint32_t* out, const uint8_t* p, int width, bool) {
    const int last = LastStep<kBytes>(width);
    int x = 0;
    for (; x <= last; x += 4) {
        if (x % 16 == 0) {
            Ahead(p, kBytes * (x + kAheadPixels));
            AheadToWrite(out, 4 * (x + kAheadPixels));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Decode4<kBytes>(p + kBytes * x));
    }
    DecodeRowFrom<kBytes>(out, p, x, width);
}

// Ranges up to kDirectRange as in the plain loop; wider ones take the quotient of 255 (c - floor) < 2^24 (exact in single precision) by the
// rounded reciprocal, within one of the true quotient, and one comparison of the remainder
// each way puts it right.
ZONALYZE_SSE41 void PaintRow(uint32_t* out, const int* cells, int width, int floor, int range,
                             bool) {
    const __m128i lowest = _mm_set1_epi32(floor), highest = _mm_set1_epi32(floor + range);
    const __m128i grey = _mm_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    auto clamped = [&](int x) ZONALYZE_SSE41 {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x));
        return _mm_sub_epi32(_mm_min_epi32(_mm_max_epi32(c, lowest), highest), lowest);
    };
    auto store = [&](int x, __m128i q) ZONALYZE_SSE41 {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(q, grey));
    };
    int x = 0;
    if (range <= kDirectRange) {
        const __m128 scale = _mm_set1_ps(255.0f / static_cast<float>(range));
        const __m128 half = _mm_set1_ps(0.5f / static_cast<float>(range));
        for (; x + 4 <= width; x += 4) {
            if (x % 16 == 0) {
                Ahead(cells, 4 * (x + kAheadPixels));
                AheadToWrite(out, 4 * (x + kAheadPixels));
            }
            const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(clamped(x)), scale), half);
            store(x, _mm_cvttps_epi32(t));
        }
    } else {
        const __m128i divisor = _mm_set1_epi32(range), below = _mm_set1_epi32(range - 1);
        const __m128 reciprocal = _mm_set1_ps(1.0f / static_cast<float>(range));
        for (; x + 4 <= width; x += 4) {
            const __m128i c = clamped(x);
            const __m128i n = _mm_sub_epi32(_mm_slli_epi32(c, 8), c);
            __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), reciprocal));
            const __m128i r = _mm_sub_epi32(n, _mm_mullo_epi32(q, divisor));
            q = _mm_sub_epi32(q, _mm_cmpgt_epi32(r, below));
            q = _mm_add_epi32(q, _mm_cmplt_epi32(r, _mm_setzero_si128()));
            store(x, q);
        }
    }
    PaintRowFrom(out, cells, x, width, floor, range);
}

// Two cells a step widened to 64 bits, two steps a turn.
ZONALYZE_SSE41 int64_t SumCells(const int* cells, int width) {
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        if (x % 16 == 0) Ahead(cells, 4 * (x + kAheadPixels));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x));
        a = _mm_add_epi64(a, _mm_cvtepi32_epi64(c));
        b = _mm_add_epi64(b, _mm_cvtepi32_epi64(_mm_unpackhi_epi64(c, c)));
    }
    const __m128i t = _mm_add_epi64(a, b);
    return _mm_cvtsi128_si64(t) + _mm_extract_epi64(t, 1) + SumCellsFrom(cells, x, width);
}

}  // namespace sse41

const SRowKernels kSse41 = {
    "sse4.1",
    sse41::SumRow<3, true>,  sse41::SumRow<4, true>, sse41::SumRow<3, false>,
    sse41::SumRow<4, false>, sse41::DecodeRow<3>,    sse41::DecodeRow<4>,
    sse41::ShowSumRow<3, true>, sse41::ShowSumRow<4, true>, sse41::ShowSumRow<3, false>,
    sse41::ShowSumRow<4, false>,
    sse41::PaintRow,
    sse41::SumCells,
};

// ---------------------------------------------------------------------------------------------
// AVX2: eight pixels a step, two steps a turn. A 24-bit step loads 32 bytes for its 24: the
// dword permute gives each 128-bit lane the 12 bytes of its four pixels, which the byte shuffle
// (confined to lanes) then spreads.

#define ZONALYZE_AVX2 __attribute__((target("avx2")))

namespace avx2 {

ZONALYZE_AVX2 inline __m256i Spread24(const uint8_t* p) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, lanes), spread);
}

ZONALYZE_AVX2 inline __m256i PixelSums(__m256i bgrx) {
    return _mm256_madd_epi16(_mm256_maddubs_epi16(bgrx, _mm256_set1_epi32(0x00010101)),
                             _mm256_set1_epi16(1));
}

template <int kBytes>
ZONALYZE_AVX2 inline __m256i Sums8(const uint8_t* p) {
    if constexpr (kBytes == 3) return PixelSums(Spread24(p));
    return PixelSums(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

ZONALYZE_AVX2 inline __m128i Halves(__m256i v, bool lower) {
    const __m128i a = _mm256_castsi256_si128(v), b = _mm256_extracti128_si256(v, 1);
    return lower ? _mm_min_epi32(a, b) : _mm_max_epi32(a, b);
}

ZONALYZE_AVX2 inline int MinLane(__m256i v) { return sse41::MinLane(Halves(v, true)); }

ZONALYZE_AVX2 inline int MaxLane(__m256i v) { return sse41::MaxLane(Halves(v, false)); }

// The last x at which a step of eight pixels loads only bytes of the row: 32 bytes from 3x.
template <int kBytes>
constexpr int LastStep(int width) { return kBytes == 3 ? width - 11 : width - 8; }

template <int kBytes>
ZONALYZE_AVX2 inline __m256i Decode8(const uint8_t* p) {
    if constexpr (kBytes == 3) return Spread24(p);
    return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                            _mm256_set1_epi32(0x00FFFFFF));
}

// Streamed, the picture words go straight to memory (non-temporal stores, which need 32-byte
// aligned addresses): a picture far larger than the caches is not read again before it has left
// them, and a store that bypasses them neither reads each line before writing it nor pushes the
// sums out of the cache, where the next frame and the measurements find them. (Streaming the sums
// of the first frame as well measured a fifth slower over a 4K sample, for that reason.) The
// plain loop takes the pixels up to the first aligned word, and the fence orders the streamed
// words before anything the row's caller does next.
inline int WordsToBoundary(const void* p) {
    return static_cast<int>(((32 - (reinterpret_cast<uintptr_t>(p) & 31)) & 31) / 4);
}

template <bool kStream>
ZONALYZE_AVX2 inline void StorePicture(uint32_t* out, __m256i v) {
    if constexpr (kStream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), v);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
}

// As the plain loop, sixteen pixels a turn; streamed (see StorePicture) from the first aligned
// word on.
template <int kBytes, bool kStream>
ZONALYZE_AVX2 void DecodeRowAs(uint32_t* out, const uint8_t* p, int width) {
    const int last = LastStep<kBytes>(width);
    int x = kStream ? std::min(width, WordsToBoundary(out)) : 0;
    DecodeRowFrom<kBytes>(out, p, 0, x);
    for (; x + 8 <= last; x += 16) {
        Ahead(p, kBytes * (x + kAheadPixels));
        if constexpr (!kStream) AheadToWrite(out, 4 * (x + kAheadPixels));
        const __m256i a = Decode8<kBytes>(p + kBytes * x);
        const __m256i b = Decode8<kBytes>(p + kBytes * (x + 8));
        StorePicture<kStream>(out + x, a);
        StorePicture<kStream>(out + x + 8, b);
    }
    for (; x <= last; x += 8) StorePicture<kStream>(out + x, Decode8<kBytes>(p + kBytes * x));
    if constexpr (kStream) _mm_sfence();
    DecodeRowFrom<kBytes>(out, p, x, width);
}

template <int kBytes>
ZONALYZE_AVX2 void DecodeRow(uint32_t* out, const uint8_t* p, int width, bool stream) {
    if (stream) {
        DecodeRowAs<kBytes, true>(out, p, width);
    } else {
        DecodeRowAs<kBytes, false>(out, p, width);
    }
}

// Eight pixels' sums added onto or stored into their cells, with kShow their picture words
// written from the same load.
template <int kBytes, bool kAdd, bool kShow, bool kStream>
ZONALYZE_AVX2 inline __m256i SumStep(uint32_t* out, int* cells, const uint8_t* p, int x) {
    __m256i v;
    if constexpr (kShow) {
        const __m256i px = Decode8<kBytes>(p + kBytes * x);
        StorePicture<kStream>(out + x, px);
        v = PixelSums(px);
    } else {
        v = Sums8<kBytes>(p + kBytes * x);
    }
    auto* c = reinterpret_cast<__m256i*>(cells + x);
    if constexpr (kAdd) v = _mm256_add_epi32(v, _mm256_loadu_si256(c));
    _mm256_storeu_si256(c, v);
    return v;
}

template <int kBytes, bool kAdd, bool kShow, bool kStream>
ZONALYZE_AVX2 void SumRowAs(uint32_t* out, int* cells, const uint8_t* p, int width, int& lo,
                            int& hi) {
    const int last = LastStep<kBytes>(width);
    // Picture words are 4-byte aligned, so at most seven lie before the first aligned one.
    int x = 0;
    if constexpr (kStream) {
        x = std::min(width, WordsToBoundary(out));
        ShowSumRowFrom<kBytes, kAdd>(out, cells, p, 0, x, lo, hi);
    }
    __m256i vlo = _mm256_set1_epi32(lo), vhi = _mm256_set1_epi32(hi);
    for (; x + 8 <= last; x += 16) {
        Ahead(p, kBytes * (x + kAheadPixels));
        if constexpr (kAdd) {
            Ahead(cells, 4 * (x + kAheadPixels));
        } else {
            AheadToWrite(cells, 4 * (x + kAheadPixels));
        }
        if constexpr (kShow && !kStream) AheadToWrite(out, 4 * (x + kAheadPixels));
        const __m256i a = SumStep<kBytes, kAdd, kShow, kStream>(out, cells, p, x);
        const __m256i b = SumStep<kBytes, kAdd, kShow, kStream>(out, cells, p, x + 8);
        vlo = _mm256_min_epi32(vlo, _mm256_min_epi32(a, b));
        vhi = _mm256_max_epi32(vhi, _mm256_max_epi32(a, b));
    }
    for (; x <= last; x += 8) {
        const __m256i a = SumStep<kBytes, kAdd, kShow, kStream>(out, cells, p, x);
        vlo = _mm256_min_epi32(vlo, a);
        vhi = _mm256_max_epi32(vhi, a);
    }
    if constexpr (kStream) _mm_sfence();
    lo = MinLane(vlo);
    hi = MaxLane(vhi);
    if constexpr (kShow) {
        ShowSumRowFrom<kBytes, kAdd>(out, cells, p, x, width, lo, hi);
    } else {
        SumRowFrom<kBytes, kAdd>(cells, p, x, width, lo, hi);
    }
}

template <int kBytes, bool kAdd>
ZONALYZE_AVX2 void SumRow(int* cells, const uint8_t* p, int width, int& lo, int& hi) {
    SumRowAs<kBytes, kAdd, false, false>(nullptr, cells, p, width, lo, hi);
}

template <int kBytes, bool kAdd>
ZONALYZE_AVX2 void ShowSumRow(uint32_t* out, int* cells, const uint8_t* p, int width, int& lo,
                              int& hi, bool stream) {
    if (stream) {
        SumRowAs<kBytes, kAdd, true, true>(out, cells, p, width, lo, hi);
    } else {
        SumRowAs<kBytes, kAdd, true, false>(out, cells, p, width, lo, hi);
    }
}

// As sse41::PaintRow, eight cells a step.
template <bool kStream>
ZONALYZE_AVX2 void PaintRowAs(uint32_t* out, const int* cells, int width, int floor, int range) {
    const __m256i lowest = _mm256_set1_epi32(floor), highest = _mm256_set1_epi32(floor + range);
    const __m256i grey = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,
                                          0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    auto clamped = [&](int x) ZONALYZE_AVX2 {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + x));
        return _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(c, lowest), highest), lowest);
    };
    auto store = [&](int x, __m256i q) ZONALYZE_AVX2 {
        StorePicture<kStream>(out + x, _mm256_shuffle_epi8(q, grey));
    };
    int x = kStream ? std::min(width, WordsToBoundary(out)) : 0;
    PaintRowFrom(out, cells, 0, x, floor, range);
    if (range <= kDirectRange) {
        const __m256 scale = _mm256_set1_ps(255.0f / static_cast<float>(range));
        const __m256 half = _mm256_set1_ps(0.5f / static_cast<float>(range));
        for (; x + 16 <= width; x += 16) {
            Ahead(cells, 4 * (x + kAheadPixels));
            if constexpr (!kStream) AheadToWrite(out, 4 * (x + kAheadPixels));
            const __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(clamped(x)), scale), half);
            const __m256 b =
                _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(clamped(x + 8)), scale), half);
            store(x, _mm256_cvttps_epi32(a));
            store(x + 8, _mm256_cvttps_epi32(b));
        }
    } else {
        const __m256i divisor = _mm256_set1_epi32(range), below = _mm256_set1_epi32(range - 1);
        const __m256 reciprocal = _mm256_set1_ps(1.0f / static_cast<float>(range));
        for (; x + 8 <= width; x += 8) {
            const __m256i c = clamped(x);
            const __m256i n = _mm256_sub_epi32(_mm256_slli_epi32(c, 8), c);
            __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), reciprocal));
            const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, divisor));
            q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, below));
            q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r));
            store(x, q);
        }
    }
    if constexpr (kStream) _mm_sfence();
    PaintRowFrom(out, cells, x, width, floor, range);
}

ZONALYZE_AVX2 void PaintRow(uint32_t* out, const int* cells, int width, int floor, int range,
                            bool stream) {
    if (stream) {
        PaintRowAs<true>(out, cells, width, floor, range);
    } else {
        PaintRowAs<false>(out, cells, width, floor, range);
    }
}

// Four cells a step widened to 64 bits, two steps a turn.
ZONALYZE_AVX2 int64_t SumCells(const int* cells, int width) {
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        if (x % 16 == 0) Ahead(cells, 4 * (x + kAheadPixels));
        a = _mm256_add_epi64(a, _mm256_cvtepi32_epi64(
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x))));
        b = _mm256_add_epi64(b, _mm256_cvtepi32_epi64(_mm_loadu_si128(
                                    reinterpret_cast<const __m128i*>(cells + x + 4))));
    }
    const __m256i s = _mm256_add_epi64(a, b);
    const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    return _mm_cvtsi128_si64(t) + _mm_extract_epi64(t, 1) + SumCellsFrom(cells, x, width);
}

}  // namespace avx2

const SRowKernels kAvx2 = {
    "avx2",
    avx2::SumRow<3, true>,  avx2::SumRow<4, true>, avx2::SumRow<3, false>,
    avx2::SumRow<4, false>, avx2::DecodeRow<3>,    avx2::DecodeRow<4>,
    avx2::ShowSumRow<3, true>, avx2::ShowSumRow<4, true>, avx2::ShowSumRow<3, false>,
    avx2::ShowSumRow<4, false>,
    avx2::PaintRow,
    avx2::SumCells,
};

#endif  // ZONALYZE_X86_KERNELS

}  // namespace

std::vector<const SRowKernels*> SupportedRowKernels() {
    std::vector<const SRowKernels*> sets{&kPlain};
#ifdef ZONALYZE_X86_KERNELS
    if (CpuHasSse41()) sets.push_back(&kSse41);
    if (CpuHasAvx2()) sets.push_back(&kAvx2);
#endif
    return sets;
}

const SRowKernels& RowKernels() {
    static const SRowKernels* const best = SupportedRowKernels().back();
    return *best;
}
