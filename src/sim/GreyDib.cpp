/*
 * Turns grey levels into a bottom-up 24-bit DIB held in one block: a header at a fixed offset,
 * then the padded rows. Prepare lays out header and storage and must succeed before StoredRow
 * gives a usable address. Assign checks its input, calls Prepare and spreads the rows, with SSSE3
 * where the processor has it. A zero m_nBytes marks an empty picture, which Header and SaveBmp
 * test before they read the storage.
 */
#include "GreyDib.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "GreySpread.h"
#include "imaging/CpuFeatures.h"

namespace {

// One row of grey levels as 24-bit pixels: blue, green, red alike. Four bytes at a time, the
// fourth overwritten by the next pixel; the row's last pixel is written on its own so nothing
// lands past the row.
void SpreadRowPlain(uint8_t* dst, const uint8_t* src, int x, int width) {
    for (; x + 1 < width; ++x) {
        // The product repeats the level in the three low bytes and leaves the top one zero: 0x5A
        // becomes 0x005A5A5A.
        const uint32_t v = src[x] * 0x010101u;
        std::memcpy(dst + 3 * x, &v, 4);
    }
    if (x < width) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
}

#ifdef ZONALYZE_GREY_SPREAD
__attribute__((target("ssse3"))) void SpreadRowSsse3(uint8_t* dst, const uint8_t* src,
                                                       int width) {
    int x = 0;
    // Sixteen levels fill exactly 48 bytes, so these stores stay within the row. At width 810 the
    // loop covers 800 pixels and the plain routine the last 10.
    for (; x + 16 <= width; x += 16) {
        SpreadGrey16(dst + 3 * x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
    }
    SpreadRowPlain(dst, src, x, width);
}
#endif

void SpreadRow(uint8_t* dst, const uint8_t* src, int width) {
#ifdef ZONALYZE_GREY_SPREAD
    // Asked at run time, since only the function marked with the target attribute may contain
    // SSSE3 instructions.
    if (CpuHasSsse3()) {
        SpreadRowSsse3(dst, src, width);
        return;
    }
#endif
    SpreadRowPlain(dst, src, 0, width);
}

}  // namespace

bool CGreyDib::Prepare(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    const size_t stride = static_cast<size_t>(DibStride(width, 24));
    h.biSizeImage = static_cast<uint32_t>(stride * static_cast<size_t>(height));
    const size_t total = sizeof h + h.biSizeImage;
    // The new block is filled before it is swapped in, so an exception from the allocation leaves
    // the old picture whole. The zeros give the row padding a defined value, as the rows' writers
    // set only 3 x width bytes.
    if (m_nBytes != total) {
        CImageBuffer<uint8_t> fresh(kHeaderOffset + total);
        std::fill(fresh.begin(), fresh.end(), uint8_t{0});
        m_storage.swap(fresh);
        m_nBytes = total;
    }
    m_nStride = stride;
    std::memcpy(m_storage.data() + kHeaderOffset, &h, sizeof h);
    return true;
}

// The row number is not checked: it must lie in 0 to height - 1 of the prepared size.
uint8_t* CGreyDib::StoredRow(int row) {
    return m_storage.data() + kHeaderOffset + kInfoHeaderSize +
           static_cast<size_t>(row) * m_nStride;
}

bool CGreyDib::Assign(int width, int height, const std::vector<uint8_t>& grey) {
    // Tested before Prepare touches anything, which is what keeps the old contents on refusal. A
    // longer buffer is accepted and its tail ignored.
    if (width <= 0 || height <= 0 ||
        grey.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    Prepare(width, height);
    for (int row = 0; row < height; ++row) {
        // Rows are stored bottom-up: the first stored row is the picture's last.
        SpreadRow(StoredRow(row), grey.data() + static_cast<size_t>(height - 1 - row) * width,
                  width);
    }
    return true;
}

const BITMAPINFOHEADER* CGreyDib::Header() const {
    return m_nBytes == 0 ? nullptr
                         : reinterpret_cast<const BITMAPINFOHEADER*>(m_storage.data() + kHeaderOffset);
}

std::vector<uint8_t> CGreyDib::Packed() const {
    const uint8_t* p = m_storage.data() + kHeaderOffset;
    return std::vector<uint8_t>(p, p + m_nBytes);
}

bool CGreyDib::SaveBmp(const std::string& path, std::string* error) const {
    if (m_nBytes == 0) {
        if (error) *error = "No picture to write to '" + path + "'";
        return false;
    }
    std::vector<uint8_t> file;
    file.reserve(kFileHeaderSize + m_nBytes);
    PutLE16(file, 0x4D42);  // "BM"
    PutLE32(file, static_cast<uint32_t>(kFileHeaderSize + m_nBytes));
    PutLE16(file, 0);
    PutLE16(file, 0);
    // Offset of the pixels from the start of the file: 14 + 40 = 54.
    PutLE32(file, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize));
    const std::vector<uint8_t> dib = Packed();
    file.insert(file.end(), dib.begin(), dib.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "Failed to write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Saved at once, because fclose may overwrite errno before the message is built.
    const int writeErrno = errno;
    // Closing flushes what stdio still buffers, so a full disk may show only here, after fwrite
    // has reported success.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        if (error)
            *error = "Failed to write '" + path + "': " +
                     std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}
