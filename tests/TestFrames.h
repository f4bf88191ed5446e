// Small synthetic frame DIBs for tests: a 40-byte header directly followed by the pixel rows,
// bottom row first, each row padded to a whole 4-byte word, as a capture driver delivers them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/DibTypes.h"

// Colour of the pixel at (x, y), y counted downwards from the top row: 0x00RRGGBB.
using PixelFunction = std::function<uint32_t(int x, int y)>;

inline uint32_t Grey(int v) {
    const uint32_t g = static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    return (g << 16) | (g << 8) | g;
}

// A frame DIB in 4-byte-aligned storage, so the header can be handed out as a pointer.
class CTestFrame {
public:
    CTestFrame() = default;
    CTestFrame(int width, int height, int bitCount, const PixelFunction& pixel) {
        Build(width, height, bitCount, pixel);
    }

    void Build(int width, int height, int bitCount, const PixelFunction& pixel) {
        BITMAPINFOHEADER h;
        h.biWidth = width;
        h.biHeight = height;
        h.biBitCount = static_cast<uint16_t>(bitCount);
        const int64_t stride = DibStride(width, bitCount);
        const int64_t rows = height < 0 ? -height : height;
        h.biSizeImage = static_cast<uint32_t>(stride * rows);
        const size_t total = sizeof h + static_cast<size_t>(stride * rows);
        m_words.assign((total + 3) / 4, 0);
        auto* base = reinterpret_cast<uint8_t*>(m_words.data());
        std::memcpy(base, &h, sizeof h);
        const int bytesPerPixel = bitCount / 8;
        if (pixel && (bitCount == 24 || bitCount == 32)) {
            for (int64_t row = 0; row < rows; ++row) {
                // Positive height: the first stored row is the bottom row of the picture.
                const int y = height > 0 ? static_cast<int>(rows - 1 - row) : static_cast<int>(row);
                uint8_t* p = base + sizeof h + row * stride;
                for (int x = 0; x < width; ++x) {
                    const uint32_t c = pixel(x, y);
                    p[x * bytesPerPixel + 0] = static_cast<uint8_t>(c);        // blue
                    p[x * bytesPerPixel + 1] = static_cast<uint8_t>(c >> 8);   // green
                    p[x * bytesPerPixel + 2] = static_cast<uint8_t>(c >> 16);  // red
                }
            }
        }
        m_nBytes = total;
    }

    // Copies a packed DIB (as CIntensityBitmap::GetDib gives it) into aligned storage.
    static CTestFrame FromPacked(const std::vector<uint8_t>& packed) {
        CTestFrame f;
        f.m_words.assign((packed.size() + 3) / 4, 0);
        if (!packed.empty()) std::memcpy(f.m_words.data(), packed.data(), packed.size());
        f.m_nBytes = packed.size();
        return f;
    }

    const BITMAPINFOHEADER* Header() const {
        return m_words.empty() ? nullptr
                               : reinterpret_cast<const BITMAPINFOHEADER*>(m_words.data());
    }
    BITMAPINFOHEADER* MutableHeader() {
        return m_words.empty() ? nullptr : reinterpret_cast<BITMAPINFOHEADER*>(m_words.data());
    }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_words.data()); }
    size_t Size() const { return m_nBytes; }

private:
    std::vector<uint32_t> m_words;
    size_t m_nBytes = 0;
};

// A uniform grey frame.
inline CTestFrame UniformFrame(int width, int height, int grey, int bitCount = 24) {
    return CTestFrame(width, height, bitCount, [grey](int, int) { return Grey(grey); });
}

// A disc of grey `inside` on a background of grey `outside`: pixels with
// (x - cx)^2 + (y - cy)^2 <= r^2 belong to the disc.
inline CTestFrame DiscFrame(int width, int height, int cx, int cy, int r, int inside, int outside,
                            int bitCount = 24) {
    return CTestFrame(width, height, bitCount, [=](int x, int y) {
        const int dx = x - cx, dy = y - cy;
        return Grey(dx * dx + dy * dy <= r * r ? inside : outside);
    });
}
