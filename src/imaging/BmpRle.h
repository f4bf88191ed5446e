// Run-length encoded indices of 8 or 4 bits (the RLE8 and RLE4 compressions of .BMP files).
#pragma once

#include <cstddef>
#include <cstdint>

// Where the expanded indices go: rows of 24-bit pixels, bottom row first, `stride` bytes apart.
struct SRleTarget {
    uint8_t* rows = nullptr;
    int64_t stride = 0;
    int width = 0;
    int height = 0;
    const uint32_t* palette = nullptr;  // 256 colours 0x00RRGGBB
};

// Expands the encoded pixels into the target, from the bottom row up. Pixels the data skips
// (by a jump or an early end of line or picture) are left as they are; runs past the right edge
// are cut there. False when the data ends before the picture does: before the end-of-picture
// mark, with rows still to come.
bool ExpandRle(const uint8_t* data, size_t size, int bitCount, const SRleTarget& target);
