// Grey levels as 24-bit pixels (blue, green, red alike), sixteen at a time by byte shuffles.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZONALYZE_GREY_SPREAD 1
#include <immintrin.h>

#include <cstdint>

// Sixteen levels in g as the 48 bytes at out.
__attribute__((target("ssse3"))) inline void SpreadGrey16(uint8_t* out, __m128i g) {
    const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15,
                                        15, 15);
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_shuffle_epi8(g, first));
    _mm_storeu_si128(o + 1, _mm_shuffle_epi8(g, second));
    _mm_storeu_si128(o + 2, _mm_shuffle_epi8(g, third));
}
#endif
