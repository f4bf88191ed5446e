// Turns a .BMP file held in memory into the frame the rest of the program works on: a 40-byte
// header (24 bits per pixel, uncompressed, positive height) directly followed by the rows, bottom
// row first, each padded to a whole 4-byte word. Whatever the file's depth, compression or row
// order, the frame is the same kind a camera delivers, so the picture and the accumulator take
// it as they take a camera's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BmpFormat.h"

// Decodes the `size` bytes of a whole .BMP file at `data` into *frame (replaced). False with the
// reason in *error when the file is not read (see ReadBmpFormat), when its compressed pixels end
// before the picture does, or when the frame cannot be allocated; *frame is then left as it was.
// Pictures of more than maxPixels pixels are refused.
bool DecodeBmp(const uint8_t* data, size_t size, std::vector<uint8_t>* frame, std::string* error,
               int64_t maxPixels = kMaxPixels);
