// Device-independent bitmap layouts, defined here as the little-endian file formats they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "Frame DIBs are handled in memory as little-endian structures"
#endif

constexpr uint32_t BI_RGB = 0;

// The 40-byte bitmap information header. Its fields fall on their natural alignment, so the
// in-memory struct is the on-disk layout on a little-endian machine.
struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must be 40 bytes");

// The 14-byte file header in front of a packed DIB in a .BMP file. It is not naturally aligned
// (bfSize sits at offset 2), so it is read and written field by field, never as a struct.
struct BITMAPFILEHEADER {
    uint16_t bfType = 0x4D42;  // "BM"
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// Bytes of one stored row: rows are padded to whole 4-byte words.
constexpr int64_t DibStride(int64_t width, int64_t bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

// Bytes of the whole pixel array of an uncompressed DIB (|height| rows).
constexpr int64_t DibImageSize(int64_t width, int64_t height, int64_t bitCount) {
    return DibStride(width, bitCount) * (height < 0 ? -height : height);
}

// Little-endian field access on byte buffers (file headers, document files).
inline void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutLE64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint16_t GetLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetLE64(const uint8_t* p) {
    return static_cast<uint64_t>(GetLE32(p)) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32);
}

// Copies a header out of a byte buffer (which need not be aligned).
inline BITMAPINFOHEADER ReadInfoHeader(const uint8_t* p) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    return h;
}
