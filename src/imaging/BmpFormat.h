// What the headers of a .BMP file say about its picture: read and checked against the file's
// length before a byte of pixels is touched or a buffer of the picture's size is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "DibLayout.h"

// How the pixels of a file are stored.
enum class EBmpPixels {
    Indexed,  // 1, 4 or 8 bits: indices into the colour table
    Masked,   // 16 or 32 bits: red, green and blue in bit fields (5-5-5 or 8-8-8 unless given)
    Rgb24,    // blue, green, red bytes
    Rle8,     // run-length encoded 8-bit indices
    Rle4,     // run-length encoded 4-bit indices
};

// One colour's bit field in a 16- or 32-bit pixel: `bits` bits from bit `shift` up. A channel
// of 0 bits reads as 0.
struct SBmpChannel {
    int shift = 0;
    int bits = 0;
};

struct SBmpFormat {
    int width = 0;
    int height = 0;        // rows, always positive
    bool topDown = false;  // the first stored row is the top of the picture
    int bitCount = 0;
    EBmpPixels pixels = EBmpPixels::Rgb24;
    SBmpChannel red, green, blue;  // Masked pixels only
    int64_t tableOffset = 0;       // colour table, from the start of the file
    int64_t tableEntries = 0;      // entries that lie before the pixels (0: none)
    int tableEntryBytes = 4;       // blue, green, red and a spare byte; 3 in OS/2 files
    int64_t pixelOffset = 0;       // from the start of the file
    int64_t stride = 0;            // uncompressed: bytes of one stored row
    int64_t pixelBytes = 0;        // bytes from pixelOffset that hold the pixels
};

// The first bytes of a file that hold every header and colour mask the format defines (the
// 14-byte file header, a header of up to 124 bytes, four masks after a 40-byte header).
constexpr size_t kBmpHeadBytes = 14 + 124;

// Reads the file header and the bitmap header of a .BMP file. `head` holds the file's first
// `headSize` bytes (all of it, or at least kBmpHeadBytes), `fileSize` is the file's whole
// length. Nothing, with the reason in *error ("it holds a JPEG image ..."), for a file whose
// picture is not read: not a BMP, a kind of header, depth or compression this program does not
// read, no pixels or more than maxPixels of them, or pixels beyond the end of the file.
std::optional<SBmpFormat> ReadBmpFormat(const uint8_t* head, size_t headSize, uint64_t fileSize,
                                        int64_t maxPixels, std::string* error);
