// Where the pieces of an uncompressed DIB lie, worked out from its header alone, so that every
// size is known (and checked) before a byte of pixels is touched or a buffer is allocated.
#pragma once

#include <cstdint>
#include <optional>

#include "DibTypes.h"

// The largest picture or accumulator made: 2^28 pixels (16384 x 16384), a gigabyte of 32-bit
// words. It keeps width x height, the byte counts derived from it and a packed 32-bit DIB of the
// picture (whose sizes are 32-bit file fields) far from overflow.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// A header longer than the largest the format defines (124 bytes) is not believed.
constexpr uint32_t kMaxInfoHeaderSize = 124;
// More colour-table entries than a 16-bit index could address are not believed either.
constexpr int64_t kMaxColorEntries = 65536;

struct SDibLayout {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int64_t tableEntries = 0;  // 4-byte RGBQUAD entries between the header and the pixels
    int64_t tableOffset = 0;   // from the start of the header
    int64_t bitsOffset = 0;    // from the start of the header
    int64_t stride = 0;        // bytes of one stored row
    int64_t imageSize = 0;     // bytes of all rows
    int64_t totalSize = 0;     // header + table + rows
};

// The layout of a bottom-up (positive height), uncompressed DIB of 1, 4, 8, 16, 24 or 32 bits
// per pixel; nothing for any header the picture cannot show.
std::optional<SDibLayout> DescribeDib(const BITMAPINFOHEADER& header);
