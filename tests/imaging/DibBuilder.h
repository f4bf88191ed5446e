// DIBs of any depth built from raw stored rows, and .BMP file images, for the imaging tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFrames.h"
#include "imaging/DibTypes.h"

// A packed DIB: the header, `table` as RGBQUAD words (0x00RRGGBB), then `storedRows` (bottom
// row first, unpadded: each is padded here to its 4-byte stride).
inline std::vector<uint8_t> PackDib(BITMAPINFOHEADER h, const std::vector<uint32_t>& table,
                                    const std::vector<std::vector<uint8_t>>& storedRows) {
    const size_t stride = static_cast<size_t>(DibStride(h.biWidth, h.biBitCount));
    if (h.biSizeImage == 0) h.biSizeImage = static_cast<uint32_t>(stride * storedRows.size());
    std::vector<uint8_t> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    for (uint32_t c : table) PutLE32(out, c);
    for (const auto& row : storedRows) {
        std::vector<uint8_t> padded(stride, 0);
        std::memcpy(padded.data(), row.data(), std::min(row.size(), stride));
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

inline BITMAPINFOHEADER MakeHeader(int width, int height, int bitCount, uint32_t clrUsed = 0) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biClrUsed = clrUsed;
    return h;
}

inline std::vector<uint8_t> FrameBytes(const CTestFrame& f) {
    const auto* p = reinterpret_cast<const uint8_t*>(f.Header());
    return std::vector<uint8_t>(p, p + f.Size());
}

// The bytes of a .BMP file holding a packed DIB: "BM", file size, two zero words, pixel offset.
inline std::vector<uint8_t> BmpFileBytes(const std::vector<uint8_t>& dib, uint32_t offBits = 54) {
    std::vector<uint8_t> out;
    PutLE16(out, 0x4D42);
    PutLE32(out, static_cast<uint32_t>(14 + dib.size()));
    PutLE16(out, 0);
    PutLE16(out, 0);
    PutLE32(out, offBits);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
