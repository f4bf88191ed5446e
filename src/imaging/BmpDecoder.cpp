#include "BmpDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "BmpRle.h"

namespace {

using CPalette = std::array<uint32_t, 256>;

// A channel's value widened to 8 bits by repeating its bits (5 bits abcde give abcdeabc), so
// that a full channel gives 255; a channel wider than 8 bits keeps its top 8.
class CChannelReader {
public:
    explicit CChannelReader(const SBmpChannel& c) : m_nShift(c.shift), m_nBits(c.bits) {
        m_nLow = c.bits >= 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1;
        const int kept = std::min(c.bits, 8);
        for (uint32_t v = 0; v < (1u << kept); ++v) {
            uint32_t wide = 0;
            for (int filled = 0; filled < 8 && kept > 0; filled += kept) {
                const int room = 8 - filled;
                wide |= room >= kept ? v << (room - kept) : v >> (kept - room);
            }
            m_lut[v] = static_cast<uint8_t>(wide);
        }
    }
    uint8_t operator()(uint32_t pixel) const {
        uint32_t v = (pixel >> m_nShift) & m_nLow;
        if (m_nBits > 8) v >>= m_nBits - 8;
        return m_lut[v];
    }

private:
    int m_nShift;
    int m_nBits;
    uint32_t m_nLow;
    std::array<uint8_t, 256> m_lut{};
};

// The colours of the table, 0x00RRGGBB. An index past the table's end shows black; an indexed
// picture without any table shows its indices as grey levels.
CPalette ReadPalette(const SBmpFormat& f, const uint8_t* data) {
    CPalette palette{};
    const int64_t indices = f.bitCount <= 8 ? int64_t{1} << f.bitCount : 256;
    if (f.tableEntries == 0) {
        for (int64_t i = 0; i < indices; ++i) {
            palette[static_cast<size_t>(i)] = static_cast<uint32_t>(i * 255 / (indices - 1)) * 0x010101u;
        }
        return palette;
    }
    const int64_t n = std::min<int64_t>(f.tableEntries, 256);
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* e = data + f.tableOffset + i * f.tableEntryBytes;
        palette[static_cast<size_t>(i)] =
            static_cast<uint32_t>(e[0]) | (static_cast<uint32_t>(e[1]) << 8) | (static_cast<uint32_t>(e[2]) << 16);
    }
    return palette;
}

void PutColour(uint8_t* p, uint32_t c) {
    p[0] = static_cast<uint8_t>(c);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c >> 16);
}

// Converts one stored row of an uncompressed file into a row of 24-bit pixels. Indices lie with
// the leftmost pixel in the most significant bits of a byte.
class CRowConverter {
public:
    CRowConverter(const SBmpFormat& f, const CPalette& palette)
        : m_f(f), m_palette(palette), m_red(f.red), m_green(f.green), m_blue(f.blue) {
        m_bPlain32 = f.bitCount == 32 && f.red.shift == 16 && f.red.bits == 8 &&
                     f.green.shift == 8 && f.green.bits == 8 && f.blue.shift == 0 && f.blue.bits == 8;
    }

    void operator()(const uint8_t* in, uint8_t* out) const {
        const int width = m_f.width;
        switch (m_f.pixels) {
        case EBmpPixels::Rgb24:
            std::memcpy(out, in, static_cast<size_t>(width) * 3);
            break;
        case EBmpPixels::Indexed: {
            const int bits = m_f.bitCount;
            const int perByte = 8 / bits;
            const unsigned mask = (1u << bits) - 1;
            for (int x = 0; x < width; ++x) {
                const int shift = 8 - bits * (x % perByte + 1);
                PutColour(out + 3 * x, m_palette[(in[x / perByte] >> shift) & mask]);
            }
            break;
        }
        case EBmpPixels::Masked:
            if (m_bPlain32) {
                for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
            } else if (m_f.bitCount == 16) {
                for (int x = 0; x < width; ++x) Split(GetLE16(in + 2 * x), out + 3 * x);
            } else {
                for (int x = 0; x < width; ++x) Split(GetLE32(in + 4 * x), out + 3 * x);
            }
            break;
        default:
            break;
        }
    }

private:
    void Split(uint32_t v, uint8_t* out) const {
        out[0] = m_blue(v);
        out[1] = m_green(v);
        out[2] = m_red(v);
    }

    const SBmpFormat& m_f;
    const CPalette& m_palette;
    CChannelReader m_red, m_green, m_blue;
    bool m_bPlain32 = false;
};

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, std::vector<uint8_t>* frame, std::string* error,
               int64_t maxPixels) {
    const auto format = ReadBmpFormat(data, size, size, maxPixels, error);
    if (!format) return false;
    const SBmpFormat& f = *format;

    BITMAPINFOHEADER h;
    h.biWidth = f.width;
    h.biHeight = f.height;
    h.biBitCount = 24;
    const int64_t stride = DibStride(f.width, 24);
    const int64_t image = stride * f.height;
    // At most 2^28 pixels of 3 bytes: the size fits the header's 32-bit field.
    h.biSizeImage = static_cast<uint32_t>(image);
    std::vector<uint8_t> out;
    try {
        out.resize(kInfoHeaderSize + static_cast<size_t>(image));
    } catch (const std::bad_alloc&) {
        if (error) {
            *error = "there is not enough memory for its " + std::to_string(f.width) + " x " +
                     std::to_string(f.height) + " pixels";
        }
        return false;
    }
    std::memcpy(out.data(), &h, sizeof h);
    uint8_t* rows = out.data() + kInfoHeaderSize;

    const CPalette palette = ReadPalette(f, data);
    const uint8_t* pixels = data + f.pixelOffset;
    if (f.pixels == EBmpPixels::Rle8 || f.pixels == EBmpPixels::Rle4) {
        // Pixels the encoding skips show the table's first colour, the background.
        if (palette[0] != 0) {
            for (int64_t y = 0; y < f.height; ++y) {
                for (int x = 0; x < f.width; ++x) PutColour(rows + y * stride + 3 * x, palette[0]);
            }
        }
        const SRleTarget target{rows, stride, f.width, f.height, palette.data()};
        if (!ExpandRle(pixels, static_cast<size_t>(f.pixelBytes), f.bitCount, target)) {
            if (error) *error = "its compressed pixels end before the picture does";
            return false;
        }
    } else {
        const CRowConverter convert(f, palette);
        for (int64_t r = 0; r < f.height; ++r) {
            // The frame holds the bottom row first, as a bottom-up file does.
            const int64_t y = f.topDown ? f.height - 1 - r : r;
            convert(pixels + r * f.stride, rows + y * stride);
        }
    }
    frame->swap(out);
    return true;
}
