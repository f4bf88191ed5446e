// .BMP files and packed DIBs of the picture. A file is the 14-byte file header, then a bitmap
// header, colour masks or a colour table, and the pixel rows where the file header says.
// Pictures are written as 32-bit packed DIBs, bottom row first.
#include "BmpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "BmpDecoder.h"
#include "DibLayout.h"
#include "IntensityBitmap.h"
#include "io/RegularFile.h"

namespace {

// A file descriptor closed when it goes out of scope.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Closes now and reports whether the close succeeded (a delayed write error shows here).
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Reads `size` bytes unless the file ends first; *done is the count that arrived. False when
// the read fails (errno tells why).
bool ReadFull(int fd, uint8_t* out, size_t size, size_t* done) {
    *done = 0;
    while (*done < size) {
        const ssize_t n = ::read(fd, out + *done, size - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        *done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::optional<SDibLayout> DescribeDib(const BITMAPINFOHEADER& h) {
    if (h.biSize < kInfoHeaderSize || h.biSize > kMaxInfoHeaderSize) return std::nullopt;
    if (h.biCompression != BI_RGB) return std::nullopt;
    // Top-down DIBs (negative height) are not taken.
    if (h.biWidth <= 0 || h.biHeight <= 0) return std::nullopt;
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
    }
    const int64_t pixels = static_cast<int64_t>(h.biWidth) * h.biHeight;
    if (pixels > kMaxPixels) return std::nullopt;
    SDibLayout l;
    l.width = h.biWidth;
    l.height = h.biHeight;
    l.bitCount = h.biBitCount;
    // A colour table the header leaves implied (biClrUsed 0 at 1, 4 or 8 bits) is there all the
    // same, and the pixels lie behind it.
    l.tableEntries = h.biClrUsed != 0 ? static_cast<int64_t>(h.biClrUsed) : ColorTableEntries(&h);
    if (l.tableEntries > kMaxColorEntries) return std::nullopt;
    l.tableOffset = h.biSize;
    l.bitsOffset = l.tableOffset + 4 * l.tableEntries;
    l.stride = DibStride(l.width, l.bitCount);
    l.imageSize = DibImageSize(l.width, l.height, l.bitCount);
    l.totalSize = l.bitsOffset + l.imageSize;
    return l;
}

int ColorTableEntries(const BITMAPINFOHEADER* header) {
    if (!header) return 0;
    if (header->biClrUsed != 0) {
        return static_cast<int>(std::min<uint32_t>(header->biClrUsed, INT_MAX));
    }
    switch (header->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

std::string TimeStampText(std::time_t when) {
    std::tm local{};
    if (!localtime_r(&when, &local)) return "REC --:--:-- --/--/--";
    char time[16] = {};
    char date[16] = {};
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    return std::string("REC ") + time + " " + date;
}

std::vector<uint8_t> CIntensityBitmap::GetDib() const {
    if (!HasBitmap()) return {};
    const int width = m_nPicWidth;
    const int height = m_nPicHeight;
    const size_t rowBytes = static_cast<size_t>(width) * 4;  // 32 bits: no padding
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;  // positive: bottom row first
    h.biBitCount = 32;
    h.biSizeImage = static_cast<uint32_t>(rowBytes * static_cast<size_t>(height));
    std::vector<uint8_t> dib;
    try {
        dib.resize(kInfoHeaderSize + h.biSizeImage);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::memcpy(dib.data(), &h, sizeof h);
    // A picture word 0x00RRGGBB lies in memory as blue, green, red, 0: the DIB's 32-bit pixel.
    // The picture keeps its rows as the DIB does, the bottom row first.
    std::memcpy(dib.data() + kInfoHeaderSize, PictureRows().Storage(), h.biSizeImage);
    return dib;
}

bool CIntensityBitmap::SaveBmp(const std::string& path, std::string* error) const {
    if (!HasBitmap()) {
        SetError(error, "There is no picture to save.");
        return false;
    }
    const std::vector<uint8_t> dib = GetDib();
    if (dib.empty()) {
        SetError(error, std::strerror(ENOMEM));
        return false;
    }
    const BITMAPINFOHEADER h = ReadInfoHeader(dib.data());
    std::vector<uint8_t> head;
    PutLE16(head, 0x4D42);  // "BM"
    PutLE32(head, static_cast<uint32_t>(kFileHeaderSize + dib.size()));
    PutLE16(head, 0);
    PutLE16(head, 0);
    PutLE32(head, static_cast<uint32_t>(kFileHeaderSize + h.biSize + 4 * ColorTableEntries(&h)));

    CFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        SetError(error, std::strerror(errno));
        return false;
    }
    if (!WriteFull(fd.Get(), head.data(), head.size()) ||
        !WriteFull(fd.Get(), dib.data(), dib.size()) || !fd.Close()) {
        SetError(error, std::strerror(errno));
        return false;
    }
    return true;
}

bool ReadBmpFile(const std::string& path, std::vector<uint8_t>* frame, std::string* error,
                 int64_t maxPixels) {
    CFd fd(OpenRegularFile(path, error));
    if (fd.Get() < 0) return false;
    auto failed = [&](const std::string& what, const std::string& why) {
        SetError(error, what + " '" + path + "': " + why);
        return false;
    };
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return failed("Cannot read", std::strerror(errno));
    const auto length = static_cast<uint64_t>(st.st_size);

    // The headers first: they say how much of the file holds the picture, so a file that is no
    // picture of ours is refused before its bulk is read, and only the pixels are read after.
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(length, kBmpHeadBytes)));
    } catch (const std::bad_alloc&) {
        return failed("Cannot read", std::strerror(ENOMEM));
    }
    size_t got = 0;
    if (!ReadFull(fd.Get(), bytes.data(), bytes.size(), &got)) {
        return failed("Cannot read", std::strerror(errno));
    }
    std::string reason;
    // A file that shrank meanwhile is judged by what it still holds.
    const auto format = ReadBmpFormat(bytes.data(), got, got < bytes.size() ? got : length,
                                      maxPixels, &reason);
    if (!format) return failed("Cannot read the picture", reason);
    // A small picture may end within the bytes read already; anything behind it is not needed.
    const auto extent = static_cast<size_t>(format->pixelOffset + format->pixelBytes);
    if (extent <= got) {
        bytes.resize(extent);
    } else {
        try {
            bytes.resize(extent);
        } catch (const std::bad_alloc&) {
            return failed("Cannot read", std::strerror(ENOMEM));
        }
        size_t more = 0;
        if (!ReadFull(fd.Get(), bytes.data() + got, extent - got, &more)) {
            return failed("Cannot read", std::strerror(errno));
        }
        bytes.resize(got + more);
    }
    fd.Close();
    if (!DecodeBmp(bytes.data(), bytes.size(), frame, &reason, maxPixels)) {
        return failed("Cannot read the picture", reason);
    }
    return true;
}

bool CIntensityBitmap::LoadBmp(const std::string& path, std::string* error) {
    // Loading never replaces a picture.
    if (HasBitmap() || IsLocked()) {
        SetError(error, "A picture is already shown; '" + path + "' was not loaded.");
        return false;
    }
    std::vector<uint8_t> frame;
    if (!ReadBmpFile(path, &frame, error)) return false;
    const BITMAPINFOHEADER h = ReadInfoHeader(frame.data());
    if (!MakePicture(h, nullptr, frame.data() + kInfoHeaderSize)) {
        SetError(error, "Cannot read the picture '" + path + "': " + std::strerror(ENOMEM));
        return false;
    }
    // Every picture read is a true-colour frame the analysis can take, so it gets an empty
    // accumulator of its own size. This follows the successful load, so a file that is
    // refused leaves the sums as they were.
    ResetSums(&h);
    return true;
}
