#include "LevelScaling.h"

#include <charconv>

SLevelWindow SLevelWindow::FullRange(int bits) {
    SLevelWindow w;
    w.nWhite = bits >= 1 && bits <= 16 ? (1u << bits) - 1 : 65535;
    return w;
}

std::string SLevelWindow::Describe() const {
    const double per = Valid() ? (nWhite - nBlack) / 255.0 : 0.0;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, per, std::chars_format::fixed, 2);
    return "camera counts " + std::to_string(nBlack) + ".." + std::to_string(nWhite) +
           " shown as levels 0..255 (" + std::string(buf, r.ptr) + " counts a level)" +
           (bDither ? ", dithered" : ", rounded");
}

bool ScaleToDib(const SRawFrame& frame, const SLevelWindow& window, uint32_t seed, CGreyDib& dib) {
    if (!window.Valid() || frame.nWidth <= 0 || frame.nHeight <= 0 ||
        (frame.nPlanes != 1 && frame.nPlanes != 3) ||
        frame.samples.size() < static_cast<size_t>(frame.nWidth) * frame.nHeight * frame.nPlanes)
        return false;
    if (!dib.Prepare(frame.nWidth, frame.nHeight)) return false;
    // Levels in 16.16 fixed point: one multiply a sample.
    const uint64_t span = window.nWhite - window.nBlack;
    const uint64_t scale = (255ull << 32) / span;  // level per count, 32 fraction bits
    uint32_t state = seed ? seed : 0x9E3779B9u;
    auto level = [&](uint16_t v) -> uint8_t {
        if (frame.nBitPix == 8) return static_cast<uint8_t>(v);
        if (v <= window.nBlack) return 0;
        if (v >= window.nWhite) return 255;
        uint64_t x = static_cast<uint64_t>(v - window.nBlack) * scale;  // 32 fraction bits
        if (window.bDither) {
            // xorshift32: the fraction added is uniform in [0, 1), so the level's mean is exact.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            x += state;
        } else {
            x += 1ull << 31;  // rounded to the nearest level
        }
        const uint64_t l = x >> 32;
        return static_cast<uint8_t>(l > 255 ? 255 : l);
    };
    // FITS's first row is the picture's bottom row, the DIB's first stored row as well.
    const int planeOf[3] = {2, 1, 0};  // B, G, R from the R, G, B planes
    for (int row = 0; row < frame.nHeight; ++row) {
        uint8_t* out = dib.StoredRow(row);
        for (int x = 0; x < frame.nWidth; ++x) {
            if (frame.nPlanes == 1) {
                const uint8_t g = level(frame.At(0, x, row));
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = g;
            } else {
                for (int c = 0; c < 3; ++c) out[3 * x + c] = level(frame.At(planeOf[c], x, row));
            }
        }
    }
    return true;
}
