// .BMP files and packed DIBs of the picture: the 14-byte file header, then the 40-byte
// information header, the colour table and the pixel rows, bottom row first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "DibLayout.h"
#include "IntensityBitmap.h"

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

// Reads exactly `size` bytes unless the file ends or fails first; the count that arrived.
size_t ReadFull(int fd, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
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
    uint8_t* rows = dib.data() + kInfoHeaderSize;
    for (int r = 0; r < height; ++r) {
        std::memcpy(rows + static_cast<size_t>(r) * rowBytes,
                    m_picture.data() + static_cast<size_t>(height - 1 - r) * width, rowBytes);
    }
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

bool CIntensityBitmap::LoadBmp(const std::string& path) {
    // Loading never replaces a picture.
    if (HasBitmap() || IsLocked()) return false;

    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int64_t length = st.st_size;

    uint8_t fileHeader[kFileHeaderSize];
    if (ReadFull(fd.Get(), fileHeader, sizeof fileHeader) != sizeof fileHeader) return false;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return false;
    // bfSize and bfOffBits are not consulted: the pixels follow the header and colour table.

    const int64_t rest = length - static_cast<int64_t>(kFileHeaderSize);
    if (rest < static_cast<int64_t>(kInfoHeaderSize)) return false;
    uint8_t info[kInfoHeaderSize];
    if (ReadFull(fd.Get(), info, sizeof info) != sizeof info) return false;
    const BITMAPINFOHEADER h = ReadInfoHeader(info);
    const auto layout = DescribeDib(h);
    // Every size comes from the header, so it is held against the file's length before any
    // buffer of that size is made: a header that promises more than the file holds is refused.
    if (!layout || layout->totalSize > rest) return false;

    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(layout->totalSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(block.data(), info, sizeof info);
    const size_t more = block.size() - sizeof info;
    if (ReadFull(fd.Get(), block.data() + sizeof info, more) != more) return false;

    if (!MakePicture(h, block.data() + layout->tableOffset, block.data() + layout->bitsOffset)) {
        return false;
    }
    // A picture the analysis can take gets an empty accumulator of its own size. This follows
    // the successful load, so a file that is refused leaves the sums as they were.
    if (layout->bitCount == 24 || layout->bitCount == 32) ResetSums(&h);
    return true;
}
