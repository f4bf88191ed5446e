// Reading .BMP files from disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DibLayout.h"

// Reads the picture of the .BMP file at path into the frame DecodeBmp makes (24 bits, bottom
// row first). Only a regular file is opened, and opening never waits (a FIFO or a device is
// refused at once); only the headers and the pixels are read, never more than the file holds.
// False with a reason in *error: "Cannot open '<path>': ...", "Cannot read '<path>': ...", or
// "Cannot read the picture '<path>': <what is wrong with it>". Pictures of more than maxPixels
// pixels are refused.
bool ReadBmpFile(const std::string& path, std::vector<uint8_t>* frame, std::string* error,
                 int64_t maxPixels = kMaxPixels);
