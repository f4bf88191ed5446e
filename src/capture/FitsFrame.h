// A camera frame as an INDI driver uploads it: a FITS image of 8 or 16 bits a sample (16-bit
// ones unsigned through BZERO 32768, as FITS stores them), one plane for mono, three (red,
// green, blue) for colour. Decoded by cfitsio from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SRawFrame {
    int nWidth = 0;
    int nHeight = 0;
    int nPlanes = 1;    // 1 mono, 3 colour (R, G, B)
    int nBitPix = 16;   // 8 or 16, as stored
    // Samples plane after plane, each plane row after row from FITS's first row, which is the
    // bottom of the picture (FITS counts rows upwards, as a DIB stores them).
    std::vector<uint16_t> samples;
    uint16_t At(int plane, int x, int row) const {
        return samples[(static_cast<size_t>(plane) * static_cast<size_t>(nHeight) +
                        static_cast<size_t>(row)) * static_cast<size_t>(nWidth) +
                       static_cast<size_t>(x)];
    }
};

// Nothing, with *error, for what is no FITS image this program can take.
std::optional<SRawFrame> DecodeFits(const void* data, size_t size, std::string* error);

// A FITS file of the frame (for tests and for saving a raw frame).
std::optional<std::vector<uint8_t>> EncodeFits(const SRawFrame& frame, std::string* error);
