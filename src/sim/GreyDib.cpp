#include "GreyDib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool CGreyDib::Assign(int width, int height, const std::vector<uint8_t>& grey) {
    if (width <= 0 || height <= 0 ||
        grey.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    const size_t stride = static_cast<size_t>(DibStride(width, 24));
    h.biSizeImage = static_cast<uint32_t>(stride * static_cast<size_t>(height));
    const size_t total = sizeof h + h.biSizeImage;
    if (m_nBytes != total) {
        m_words.assign((total + 3) / 4, 0);
        m_nBytes = total;
    }
    auto* base = reinterpret_cast<uint8_t*>(m_words.data());
    std::memcpy(base, &h, sizeof h);
    for (int row = 0; row < height; ++row) {
        // Rows are stored bottom-up: the first stored row is the picture's last.
        const uint8_t* src = grey.data() + static_cast<size_t>(height - 1 - row) * width;
        uint8_t* dst = base + sizeof h + static_cast<size_t>(row) * stride;
        // Blue, green, red alike. Four bytes at a time, the fourth overwritten by the next
        // pixel; the row's last pixel is written on its own so nothing lands past the row.
        for (int x = 0; x + 1 < width; ++x) {
            const uint32_t v = src[x] * 0x010101u;
            std::memcpy(dst + 3 * x, &v, 4);
        }
        const int last = width - 1;
        dst[3 * last] = dst[3 * last + 1] = dst[3 * last + 2] = src[last];
    }
    return true;
}

const BITMAPINFOHEADER* CGreyDib::Header() const {
    return m_nBytes == 0 ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(m_words.data());
}

std::vector<uint8_t> CGreyDib::Packed() const {
    const auto* p = reinterpret_cast<const uint8_t*>(m_words.data());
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
    PutLE32(file, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize));
    const std::vector<uint8_t> dib = Packed();
    file.insert(file.end(), dib.begin(), dib.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "Failed to write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        if (error)
            *error = "Failed to write '" + path + "': " +
                     std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}
