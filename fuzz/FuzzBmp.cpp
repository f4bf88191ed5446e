// The BMP reader on any file content: the headers, the masks, the colour table, the pixel
// offset and the compressed and uncompressed pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "imaging/BmpDecoder.h"
#include "imaging/DibLayout.h"

namespace {

// Run-length encoding lets a few bytes describe a picture of any size; pictures are held to a
// million pixels here so that every input stays quick. The limit is a parameter of the same
// code the file reader runs.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> frame;
    std::string error;
    if (!DecodeBmp(data, size, &frame, &error, kMaxFuzzPixels)) {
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
