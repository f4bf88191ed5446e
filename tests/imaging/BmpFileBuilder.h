// .BMP files of the kinds other programs write, put together byte by byte from a small picture:
// OS/2 and Windows headers up to the 124-byte one, colour masks, colour tables, gaps before the
// pixels, either row order, and run-length encoding.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/DibTypes.h"

// A picture: 0x00RRGGBB words, top row first.
struct SPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline SPicture GreyPicture(int width, int height, int (*grey)(int x, int y)) {
    SPicture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(static_cast<uint32_t>(grey(x, y)) * 0x010101u);
    return p;
}

// Everything a file's headers can say.
struct SBmpParts {
    uint32_t headerSize = 40;  // 12 (OS/2 core), 40, 52, 56, 64, 108, 124
    int width = 0;
    int height = 0;            // as stored: negative for top-down
    int bitCount = 24;
    uint32_t compression = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha: in the header from 52 bytes on,
                                       // behind a 40-byte header when compression is 3 or 6
    uint32_t clrUsed = 0;
    uint32_t sizeImage = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB; 3 bytes an entry behind a 12-byte header
    size_t gap = 0;                 // junk bytes between the table and the pixels
    std::optional<uint32_t> offBits;  // default: where the pixels really begin
    std::vector<uint8_t> pixels;      // the stored pixel bytes
};

// A 40-byte header over the picture's size, bottom-up, with these stored pixels.
inline SBmpParts PartsFor(const SPicture& p, int bitCount, std::vector<uint8_t> pixels) {
    SBmpParts s;
    s.width = p.width;
    s.height = p.height;
    s.bitCount = bitCount;
    s.pixels = std::move(pixels);
    return s;
}

// Colour masks (red, green, blue, alpha) with their compression: 3, or 6 for four masks behind
// a 40-byte header.
inline SBmpParts WithMasks(SBmpParts s, uint32_t headerSize, uint32_t compression, const uint32_t (&m)[4]) {
    s.headerSize = headerSize;
    s.compression = compression;
    for (int i = 0; i < 4; ++i) s.masks[i] = m[i];
    return s;
}

inline std::vector<uint8_t> BmpBytes(const SBmpParts& s) {
    std::vector<uint8_t> header;
    if (s.headerSize == 12) {
        PutLE32(header, 12);
        PutLE16(header, static_cast<uint16_t>(s.width));
        PutLE16(header, static_cast<uint16_t>(s.height));
        PutLE16(header, 1);
        PutLE16(header, static_cast<uint16_t>(s.bitCount));
    } else {
        PutLE32(header, s.headerSize);
        PutLE32(header, static_cast<uint32_t>(s.width));
        PutLE32(header, static_cast<uint32_t>(s.height));
        PutLE16(header, 1);
        PutLE16(header, static_cast<uint16_t>(s.bitCount));
        PutLE32(header, s.compression);
        PutLE32(header, s.sizeImage);
        PutLE32(header, 2835);  // 72 dpi, as most writers put it
        PutLE32(header, 2835);
        PutLE32(header, s.clrUsed);
        PutLE32(header, 0);
        if (s.headerSize >= 52) {
            for (int i = 0; i < (s.headerSize >= 56 ? 4 : 3); ++i) PutLE32(header, s.masks[i]);
        }
        if (s.headerSize >= 108) {
            PutLE32(header, 0x73524742);  // 'sRGB'
        }
        header.resize(s.headerSize, 0);  // endpoints, gamma, intent, profile: all zero
        if (s.headerSize == 40 && (s.compression == 3 || s.compression == 6)) {
            for (int i = 0; i < (s.compression == 6 ? 4 : 3); ++i) PutLE32(header, s.masks[i]);
        }
    }
    for (uint32_t c : s.palette) {
        header.push_back(static_cast<uint8_t>(c));
        header.push_back(static_cast<uint8_t>(c >> 8));
        header.push_back(static_cast<uint8_t>(c >> 16));
        if (s.headerSize != 12) header.push_back(0);
    }
    header.insert(header.end(), s.gap, 0xEE);
    const auto at = static_cast<uint32_t>(14 + header.size());
    std::vector<uint8_t> out;
    PutLE16(out, 0x4D42);
    PutLE32(out, static_cast<uint32_t>(at + s.pixels.size()));
    PutLE16(out, 0);
    PutLE16(out, 0);
    PutLE32(out, s.offBits.value_or(at));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// A channel of 8 bits as a field of `bits` bits: the top bits, or, for wider fields, the bits
// repeated (so that reading the field's top 8 bits gives the value back).
inline uint32_t FieldOf(uint32_t v8, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    uint32_t v = bits <= 8 ? v8 >> (8 - bits) : (v8 << (bits - 8)) | (v8 >> (16 - bits));
    return (v << shift) & mask;
}

// The picture's rows as stored: bottom row first unless topDown, each padded to 4 bytes.
// `pixel` writes the pixel at (x, y) into the row.
template <typename Pixel>
std::vector<uint8_t> StoredRows(const SPicture& p, int bitCount, bool topDown, Pixel pixel) {
    const auto stride = static_cast<size_t>(DibStride(p.width, bitCount));
    std::vector<uint8_t> out;
    for (int r = 0; r < p.height; ++r) {
        const int y = topDown ? r : p.height - 1 - r;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < p.width; ++x) pixel(row.data(), x, p.At(x, y));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

inline std::vector<uint8_t> Rows24(const SPicture& p, bool topDown = false) {
    return StoredRows(p, 24, topDown, [](uint8_t* row, int x, uint32_t c) {
        row[3 * x] = static_cast<uint8_t>(c);
        row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    });
}

// 16 or 32 bits with the given red, green, blue (and alpha, always full) masks.
inline std::vector<uint8_t> RowsMasked(const SPicture& p, int bitCount, const uint32_t (&m)[4],
                                       bool topDown = false) {
    return StoredRows(p, bitCount, topDown, [&](uint8_t* row, int x, uint32_t c) {
        const uint32_t v = FieldOf((c >> 16) & 0xFF, m[0]) | FieldOf((c >> 8) & 0xFF, m[1]) |
                           FieldOf(c & 0xFF, m[2]) | m[3];
        for (int i = 0; i < bitCount / 8; ++i) row[bitCount / 8 * x + i] = static_cast<uint8_t>(v >> (8 * i));
    });
}

// 1, 4 or 8 bits: each pixel's index in the palette (leftmost pixel in the high bits).
inline std::vector<uint8_t> RowsIndexed(const SPicture& p, int bitCount,
                                        const std::vector<uint32_t>& palette, bool topDown = false) {
    return StoredRows(p, bitCount, topDown, [&](uint8_t* row, int x, uint32_t c) {
        uint32_t index = 0;
        while (index < palette.size() && palette[index] != c) ++index;
        const int perByte = 8 / bitCount;
        row[x / perByte] |= static_cast<uint8_t>(index << (8 - bitCount * (x % perByte + 1)));
    });
}

inline std::vector<uint32_t> GreyPalette() {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 256; ++i) palette.push_back(i * 0x010101u);
    return palette;
}

// RLE8 as writers make it: runs of equal indices, an end of line after every row, an end of
// picture after the last.
inline std::vector<uint8_t> Rle8(const SPicture& p, const std::vector<uint32_t>& palette) {
    std::vector<uint8_t> out;
    auto index = [&](uint32_t c) {
        uint8_t i = 0;
        while (i < palette.size() - 1 && palette[i] != c) ++i;
        return i;
    };
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width;) {
            const uint8_t i = index(p.At(x, y));
            int n = 1;
            while (x + n < p.width && n < 255 && index(p.At(x + n, y)) == i) ++n;
            out.push_back(static_cast<uint8_t>(n));
            out.push_back(i);
            x += n;
        }
        out.push_back(0);
        out.push_back(y == 0 ? 1 : 0);
    }
    return out;
}
