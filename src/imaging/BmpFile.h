// Reading .BMP files from disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DibLayout.h"

// The largest picture read from a file: 2^26 pixels (8192 x 8192, eight times a 4K frame).
// Averaging and scanning a picture takes about 11 bytes a pixel (the decoded frame, the
// accumulator, the grey image and the picture shown), so this one needs some 0.7 GB; the
// 2^28 pixels a DIB may have would need 3 GB, more than many desktops can give.
constexpr int64_t kMaxBmpPixels = int64_t{1} << 26;

// Reads the picture of the .BMP file at path into the frame DecodeBmp makes (24 bits, bottom
// row first). Only a regular file is opened, and opening never waits (a FIFO or a device is
// refused at once); only the headers and the pixels are read, never more than the file holds.
// False with a reason in *error: "Cannot open '<path>': ...", "Cannot read '<path>': ...", or
// "Cannot read the picture '<path>': <what is wrong with it>". Pictures of more than maxPixels
// pixels are refused.
bool ReadBmpFile(const std::string& path, std::vector<uint8_t>* frame, std::string* error,
                 int64_t maxPixels = kMaxBmpPixels);
