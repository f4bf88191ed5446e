/*
 * Clamps each level, scales it to a channel sum and splits that over three bytes.
 */
#include "DeepGrey.h"

void SpreadDeepGrey(const uint16_t* levels, int bits, uint8_t* bgr, size_t n) {
    const uint32_t top = (1u << bits) - 1;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = levels[i] > top ? top : levels[i];
        // The sum of the channels, 765 at white, rounded half up.
        const uint32_t sum = (v * 765u * 2 + top) / (2 * top);
        // At 10 bits, level 512 gives sum 383: base 127, rest 2, bytes 128, 128, 127.
        const uint32_t base = sum / 3, rest = sum % 3;
        bgr[3 * i] = static_cast<uint8_t>(base + (rest > 0));
        bgr[3 * i + 1] = static_cast<uint8_t>(base + (rest > 1));
        bgr[3 * i + 2] = static_cast<uint8_t>(base);
    }
}
