#include "BmpFormat.h"

#include <algorithm>
#include <cstdio>

namespace {

// Bitmap header sizes: OS/2's 12-byte core header (16-bit sizes, 3-byte colour entries), and
// the 40-byte information header with its later extensions up to 124 bytes (52 and 56 with
// the colour masks inside, 108 and 124 with colour spaces), among them OS/2's 64-byte header.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kMasksInHeaderSize = 52;
constexpr uint32_t kOs2InfoHeaderSize = 64;

// Compression codes of the information header.
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kJpeg = 4;
constexpr uint32_t kPng = 5;
constexpr uint32_t kAlphaBitFields = 6;

std::optional<SBmpFormat> Refuse(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return std::nullopt;
}

std::string Num(int64_t v) { return std::to_string(v); }

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// A colour mask as a bit field: one run of set bits, within the pixel's bits.
std::optional<SBmpChannel> ChannelOf(uint32_t mask, int bitCount, const char* colour,
                                     std::string* error) {
    SBmpChannel c;
    if (mask == 0) return c;
    const uint64_t pixelBits = (uint64_t{1} << bitCount) - 1;
    if (mask > pixelBits) {
        if (error) {
            *error = std::string("its ") + colour + " mask " + Hex(mask) + " lies beyond its " +
                     Num(bitCount) + "-bit pixels";
        }
        return std::nullopt;
    }
    c.shift = __builtin_ctz(mask);
    const uint32_t run = mask >> c.shift;
    if ((run & (run + 1)) != 0) {
        if (error) {
            *error = std::string("its ") + colour + " mask " + Hex(mask) +
                     " is not one run of bits";
        }
        return std::nullopt;
    }
    c.bits = __builtin_popcount(run);
    return c;
}

}  // namespace

std::optional<SBmpFormat> ReadBmpFormat(const uint8_t* head, size_t headSize, uint64_t fileSize,
                                        int64_t maxPixels, std::string* error) {
    headSize = static_cast<size_t>(std::min<uint64_t>(headSize, fileSize));
    if (headSize == 0) return Refuse(error, "the file is empty");
    const auto starts = [&](const char* sig, size_t n) {
        return headSize >= n && std::equal(head, head + n, reinterpret_cast<const uint8_t*>(sig));
    };
    // Pictures saved under another format's name are common; say which format they are.
    if (starts("\x89PNG", 4)) return Refuse(error, "it is a PNG file, not a BMP file");
    if (starts("\xFF\xD8\xFF", 3)) return Refuse(error, "it is a JPEG file, not a BMP file");
    if (!starts("BM", 2)) return Refuse(error, "it does not begin with \"BM\", so it is not a BMP file");
    if (headSize < kFileHeaderSize + 4) return Refuse(error, "the file ends inside its headers");

    const uint32_t offBits = GetLE32(head + 10);
    const uint8_t* h = head + kFileHeaderSize;
    const uint32_t headerSize = GetLE32(h);
    const bool core = headerSize == kCoreHeaderSize;
    if (!core && (headerSize < kInfoHeaderSize || headerSize > kMaxInfoHeaderSize)) {
        return Refuse(error, "its bitmap header of " + Num(headerSize) +
                                 " bytes is of no kind this program reads");
    }
    if (kFileHeaderSize + headerSize > headSize) return Refuse(error, "the file ends inside its headers");

    SBmpFormat f;
    int64_t width = 0, height = 0;
    uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
    if (core) {
        // OS/2 1.x: unsigned 16-bit sizes, always bottom-up, never compressed.
        width = GetLE16(h + 4);
        height = GetLE16(h + 6);
        f.bitCount = GetLE16(h + 10);
        f.tableEntryBytes = 3;
    } else {
        width = static_cast<int32_t>(GetLE32(h + 4));
        height = static_cast<int32_t>(GetLE32(h + 8));
        f.bitCount = GetLE16(h + 14);
        compression = GetLE32(h + 16);
        sizeImage = GetLE32(h + 20);
        clrUsed = GetLE32(h + 32);
    }

    if (headerSize == kOs2InfoHeaderSize && (compression == 3 || compression == 4)) {
        // OS/2's own meanings of these codes.
        return Refuse(error, std::string("it is compressed with OS/2's ") +
                                 (compression == 3 ? "Huffman coding" : "RLE24") +
                                 ", which this program does not read");
    }
    if (compression == kJpeg || compression == kPng) {
        return Refuse(error, std::string("it holds a ") + (compression == kJpeg ? "JPEG" : "PNG") +
                                 " image inside the BMP, which this program does not read; "
                                 "save the picture as an uncompressed BMP");
    }
    if (compression > kAlphaBitFields) {
        return Refuse(error, "its compression (type " + Num(compression) +
                                 ") is not one this program reads");
    }

    // A negative height is a picture stored top row first.
    f.topDown = height < 0;
    const int64_t rows = height < 0 ? -height : height;
    if (width < 0) return Refuse(error, "its width of " + Num(width) + " pixels is negative");
    if (width == 0 || rows == 0) {
        return Refuse(error, "it has no pixels (" + Num(width) + " x " + Num(rows) + ")");
    }
    if (width * rows > maxPixels) {
        return Refuse(error, "its " + Num(width) + " x " + Num(rows) +
                                 " pixels are more than this program reads (at most " +
                                 Num(maxPixels) + ")");
    }
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(rows);

    const int bits = f.bitCount;
    const bool depthKnown = core ? (bits == 1 || bits == 4 || bits == 8 || bits == 24)
                                 : (bits == 1 || bits == 4 || bits == 8 || bits == 16 ||
                                    bits == 24 || bits == 32);
    if (!depthKnown) {
        return Refuse(error, Num(bits) + " bits per pixel is not a depth this program reads");
    }

    // Masks follow a 40-byte header; the longer headers hold them.
    int64_t masksAfterHeader = 0;
    switch (compression) {
    case BI_RGB:
        f.pixels = bits <= 8 ? EBmpPixels::Indexed : bits == 24 ? EBmpPixels::Rgb24 : EBmpPixels::Masked;
        if (bits == 16) {
            f.red = {10, 5};
            f.green = {5, 5};
            f.blue = {0, 5};
        } else if (bits == 32) {
            f.red = {16, 8};
            f.green = {8, 8};
            f.blue = {0, 8};
        }
        break;
    case kRle8:
    case kRle4: {
        const int want = compression == kRle8 ? 8 : 4;
        const char* name = compression == kRle8 ? "RLE8" : "RLE4";
        if (bits != want) {
            return Refuse(error, std::string(name) + " compression needs " + Num(want) +
                                     " bits per pixel, not " + Num(bits));
        }
        if (f.topDown) return Refuse(error, "it is stored top-down, which a compressed picture cannot be");
        f.pixels = compression == kRle8 ? EBmpPixels::Rle8 : EBmpPixels::Rle4;
        break;
    }
    case kBitFields:
    case kAlphaBitFields: {
        if (bits != 16 && bits != 32) {
            return Refuse(error, "colour masks need 16 or 32 bits per pixel, not " + Num(bits));
        }
        int64_t masksAt = kFileHeaderSize + headerSize;
        if (headerSize >= kMasksInHeaderSize) {
            masksAt = kFileHeaderSize + kInfoHeaderSize;
        } else {
            masksAfterHeader = compression == kAlphaBitFields ? 16 : 12;
        }
        if (masksAt + 12 > static_cast<int64_t>(headSize)) {
            return Refuse(error, "the file ends inside its colour masks");
        }
        // Only red, green and blue are read: the frame has no alpha.
        const auto red = ChannelOf(GetLE32(head + masksAt), bits, "red", error);
        const auto green = red ? ChannelOf(GetLE32(head + masksAt + 4), bits, "green", error) : std::nullopt;
        const auto blue = green ? ChannelOf(GetLE32(head + masksAt + 8), bits, "blue", error) : std::nullopt;
        if (!blue) return std::nullopt;
        if (red->bits + green->bits + blue->bits == 0) return Refuse(error, "its colour masks are all zero");
        f.pixels = EBmpPixels::Masked;
        f.red = *red;
        f.green = *green;
        f.blue = *blue;
        break;
    }
    default:
        break;
    }

    // The colour table: implied in full for indexed pictures that do not count their colours;
    // other depths may carry one they do not need.
    f.tableOffset = static_cast<int64_t>(kFileHeaderSize) + headerSize + masksAfterHeader;
    const int64_t declared = clrUsed != 0 ? static_cast<int64_t>(clrUsed)
                             : bits <= 8  ? int64_t{1} << bits
                                          : 0;
    if (declared > kMaxColorEntries) {
        return Refuse(error, "its colour table of " + Num(declared) + " entries is implausible");
    }
    const int64_t tableEnd = f.tableOffset + declared * f.tableEntryBytes;
    // The file header says where the pixels begin; writers leave gaps there, and some write 0.
    if (offBits == 0) {
        f.pixelOffset = tableEnd;
    } else if (offBits < f.tableOffset) {
        return Refuse(error, "its pixels are said to begin at byte " + Num(offBits) +
                                 ", inside its headers");
    } else {
        f.pixelOffset = offBits;
    }
    // A table cut short by the pixels holds what lies before them.
    f.tableEntries = std::min(declared, (f.pixelOffset - f.tableOffset) / f.tableEntryBytes);

    const auto length = static_cast<int64_t>(fileSize);
    if (f.pixelOffset >= length) return Refuse(error, "the file ends before its pixels begin");
    const int64_t available = length - f.pixelOffset;
    if (f.pixels == EBmpPixels::Rle8 || f.pixels == EBmpPixels::Rle4) {
        // biSizeImage counts the compressed bytes; writers that leave it 0 or wrong get the
        // rest of the file.
        f.pixelBytes = sizeImage != 0 && sizeImage <= available ? sizeImage : available;
        return f;
    }
    f.stride = DibStride(f.width, bits);
    // The last row's padding is not needed, and some writers leave it out.
    const int64_t needed = f.stride * (f.height - 1) + (int64_t{f.width} * bits + 7) / 8;
    if (needed > available) {
        return Refuse(error, "the file ends before its pixels do (" + Num(available) + " of " +
                                 Num(needed) + " bytes)");
    }
    f.pixelBytes = std::min(f.stride * f.height, available);
    return f;
}
