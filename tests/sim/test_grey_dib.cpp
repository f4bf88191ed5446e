// A grey picture as the frame DIB a capture driver delivers, for rows of every length the
// spreading of sixteen levels at a time leaves a tail behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/GreyDib.h"

// Builds small grey pictures, packs each into a DIB and reads the packed bytes back against the
// source pixels: 40 header bytes, then rows in reverse order. A second part feeds sizes and
// buffers that must be refused.
TEST(GreyDib, RowsAreBottomUpTwentyFourBitsPaddedToWholeWords) {
    for (int width : {1, 2, 3, 4, 5, 15, 16, 17, 18, 19, 31, 32, 33, 37}) {
        SCOPED_TRACE(width);
        const int height = 3;
        std::vector<uint8_t> grey(static_cast<size_t>(width * height));
        // 53 is odd, so the values wrapped to a byte repeat only after 256 pixels; with at most
        // 111 here, a misplaced pixel or row always shows.
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 53 + 7);
        CGreyDib dib;
        ASSERT_TRUE(dib.Assign(width, height, grey));
        // Width 5 gives 15 bytes, rounded up to 16: one padding byte.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        ASSERT_EQ(dib.Size(), 40 + stride * height);
        const std::vector<uint8_t> bytes = dib.Packed();
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = bytes.data() + 40 + (height - 1 - y) * stride;
            for (int x = 0; x < width; ++x) {
                const uint8_t g = grey[static_cast<size_t>(y * width + x)];
                ASSERT_TRUE(row[3 * x] == g && row[3 * x + 1] == g && row[3 * x + 2] == g)
                    << x << "," << y;
            }
            for (size_t pad = static_cast<size_t>(width) * 3; pad < stride; ++pad) {
                EXPECT_EQ(row[pad], 0) << "padding of row " << y;
            }
        }
    }
    CGreyDib dib;
    EXPECT_FALSE(dib.Assign(0, 3, {}));
    // One sample short of the 16 that 4 x 4 needs.
    EXPECT_FALSE(dib.Assign(4, 4, std::vector<uint8_t>(15)));
    EXPECT_EQ(dib.Header(), nullptr);
}
