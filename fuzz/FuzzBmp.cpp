// The BMP reader on any file content: the headers, the masks, the colour table, the pixel
// offset and the compressed and uncompressed pixels, in memory and from a file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "imaging/BmpDecoder.h"
#include "imaging/BmpFile.h"
#include "imaging/DibLayout.h"

namespace {

// Run-length encoding lets a few bytes describe a picture of any size; pictures are held to a
// quarter of a million pixels (512 x 512) here so that every input stays quick. The limit is a
// parameter of the same code the file reader runs.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 18;

// The file reader reads the headers first and then the pixels; it is given the same bytes as a
// file in memory, and must come to the decoder's result.
void ReadAsFile(const uint8_t* data, size_t size, bool decoded, const std::vector<uint8_t>& frame,
                const std::string& error) {
    static const int fd = ::memfd_create("fuzz-bmp", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    Check(fd >= 0 && ::ftruncate(fd, 0) == 0, "a file in memory");
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        Check(n > 0, "the file in memory takes the input");
        done += static_cast<size_t>(n);
    }
    std::vector<uint8_t> fromFile;
    std::string fileError;
    const bool read = ReadBmpFile(path, &fromFile, &fileError, kMaxFuzzPixels);
    Check(read == decoded, "the file reader and the decoder agree");
    if (read) {
        Check(fromFile == frame, "the file reader gives the decoder's frame");
    } else {
        Check(fileError == "Cannot read the picture '" + path + "': " + error,
              "the file reader gives the decoder's reason");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> frame;
    std::string error;
    const bool decoded = DecodeBmp(data, size, &frame, &error, kMaxFuzzPixels);
    ReadAsFile(data, size, decoded, frame, error);
    if (!decoded) {
        Check(!error.empty(), "a refused file has a reason");
        Check(frame.empty(), "a refused file leaves the frame alone");
        return 0;
    }
    // The frame handed on is one the picture and the accumulator take, and exactly its size.
    Check(frame.size() >= kInfoHeaderSize, "the frame has a header");
    const BITMAPINFOHEADER h = ReadInfoHeader(frame.data());
    const auto layout = DescribeDib(h);
    Check(layout.has_value() && layout->bitCount == 24 && layout->tableEntries == 0,
          "the frame is a 24-bit DIB without a colour table");
    Check(static_cast<size_t>(layout->totalSize) == frame.size(), "the frame holds its rows exactly");
    Check(static_cast<int64_t>(h.biWidth) * h.biHeight <= kMaxFuzzPixels, "the limit holds");
    return 0;
}
