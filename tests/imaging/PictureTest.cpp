// The picture: filled from frame DIBs of every depth, drawn into, locked, sized.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "CountingPump.h"
#include "DibBuilder.h"
#include "ImageContents.h"
#include "ImagingThreads.h"
#include "TestFrames.h"
#include "imaging/IntensityBitmap.h"
#include "imaging/PumpHook.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t PixelAt(const CIntensityBitmap& b, int x, int y) { return b.PictureRows().At(x, y); }

uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(x * 0x010203 + y * 0x302010) & 0xFFFFFF; }

}  // namespace

TEST(SetFromDib, DecodesEveryDepth) {
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    std::vector<uint32_t> implied256(256, 0);
    implied256[1] = red;
    implied256[200] = blue;
    std::vector<uint32_t> implied16(16, 0);
    implied16[3] = green;
    implied16[15] = red;

    struct Case {
        const char* name;
        BITMAPINFOHEADER header;
        std::vector<uint32_t> table;
        std::vector<std::vector<uint8_t>> storedRows;  // bottom row first
        std::vector<uint32_t> topDown;
    };
    const Case cases[] = {
        {"8 bits, 3 colours used; an index past the table is black",
         MakeHeader(3, 2, 8, 3), {red, green, blue}, {{2, 1, 0}, {0, 5, 2}},
         {red, 0, blue, blue, green, red}},
        {"8 bits, implied table of 256: the pixels lie behind it",
         MakeHeader(3, 1, 8), implied256, {{1, 200, 0}}, {red, blue, 0}},
        {"4 bits, implied table of 16, high nibble first",
         MakeHeader(3, 1, 4), implied16, {{0x3F, 0x30}}, {green, red, green}},
        {"1 bit, most significant bit first, across a byte",
         MakeHeader(9, 1, 1), {0x000000, kWhite}, {{0xA0, 0x80}},
         {kWhite, 0, kWhite, 0, 0, 0, 0, 0, kWhite}},
        {"16 bits 5-5-5, blue lowest",
         MakeHeader(2, 1, 16), {}, {{0x10, 0x7C, 0xE0, 0x03}}, {0xFF0084, 0x00FF00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CTestFrame dib = CTestFrame::FromPacked(PackDib(c.header, c.table, c.storedRows));
        CIntensityBitmap b;
        ASSERT_TRUE(b.SetFromDib(dib.Header()));
        EXPECT_EQ(b.GetSize(), (CSize{c.header.biWidth, c.header.biHeight}));
        EXPECT_EQ(PictureOf(b), c.topDown);
        EXPECT_FALSE(b.HasSums());
    }

    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const CTestFrame f(7, 3, bits, Pattern);
        CIntensityBitmap b;
        ASSERT_TRUE(b.SetFromDib(f.Header()));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt(b, x, y), Pattern(x, y));
        }
    }
}

TEST(SetFromDib, SameSizeRefillsNewSizeReplaces) {
    const CTestFrame a = UniformFrame(8, 6, 10);
    const CTestFrame a2 = UniformFrame(8, 6, 90);
    const CTestFrame wide = UniformFrame(9, 6, 40);
    CIntensityBitmap b;
    EXPECT_EQ(b.BitmapId(), 0u);
    ASSERT_TRUE(b.SetFromDib(a.Header()));
    const uint64_t first = b.BitmapId();
    EXPECT_NE(first, 0u);
    ASSERT_TRUE(b.SetFromDib(a2.Header()));
    EXPECT_EQ(b.BitmapId(), first);
    EXPECT_EQ(PixelAt(b, 7, 5), Grey(90));
    ASSERT_TRUE(b.SetFromDib(wide.Header()));
    EXPECT_NE(b.BitmapId(), first);
    EXPECT_EQ(b.GetSize(), (CSize{9, 6}));
    EXPECT_EQ(PixelAt(b, 8, 5), Grey(40));
}

TEST(SetFromDib, ANewSizeIsBackedWithMemoryBetweenCallsOfTheHook) {
    // The pages of a picture and of sums of a new size are faulted in before any pass runs over
    // them, in slices with the message hook called between; its handlers meanwhile find the old
    // picture and the old sums whole.
    const CTestFrame small = UniformFrame(16, 8, 70);
    const CTestFrame large = UniformFrame(2048, 1024, 30);  // 8 MiB of picture, 8 of sums
    CIntensityBitmap b;
    ASSERT_TRUE(b.SetFromDib(small.Header()));
    b.AddFrame(small.Header());
    int calls = 0;
    bool pictureShown = false, oldWhole = true;
    {
        CountingPump pump([&] {
            ++calls;
            const bool sumsWhole = b.m_nWidth == 16 && b.SumRows().At(15, 7) == 210;
            const bool pictureWhole = b.GetSize() == CSize{16, 8} && PixelAt(b, 15, 7) == Grey(70);
            oldWhole = oldWhole && sumsWhole && (pictureShown || pictureWhole);
        });
        ASSERT_TRUE(b.SetFromDib(large.Header()));
        pictureShown = true;
        EXPECT_GE(calls, 8);
        const int beforeSums = calls;
        b.ResetSums(large.Header());
        EXPECT_GE(calls - beforeSums, 8);
        EXPECT_TRUE(oldWhole);
    }
    EXPECT_EQ(PixelAt(b, 2047, 1023), Grey(30));
    EXPECT_EQ(b.m_nWidth, 2048);
    b.AddFrame(large.Header());
    EXPECT_EQ(b.SumRows().At(2047, 0), 90);
}

TEST(SetFromDib, RefusesAndChangesNothing) {
    const CTestFrame shown = UniformFrame(4, 4, 77);
    CTestFrame compressed = UniformFrame(4, 4, 1);
    compressed.MutableHeader()->biCompression = 1;
    CTestFrame topDown = UniformFrame(4, 4, 1);
    topDown.MutableHeader()->biHeight = -4;
    CTestFrame zeroWidth = UniformFrame(4, 4, 1);
    zeroWidth.MutableHeader()->biWidth = 0;
    CTestFrame twoBits = UniformFrame(4, 4, 1);
    twoBits.MutableHeader()->biBitCount = 2;
    CTestFrame shortHeader = UniformFrame(4, 4, 1);
    shortHeader.MutableHeader()->biSize = 12;
    CTestFrame huge = UniformFrame(4, 4, 1);
    huge.MutableHeader()->biWidth = INT_MAX;
    huge.MutableHeader()->biHeight = INT_MAX;

    CIntensityBitmap b;
    ASSERT_TRUE(b.SetFromDib(shown.Header()));
    const uint64_t id = b.BitmapId();
    EXPECT_FALSE(b.SetFromDib(nullptr));
    for (const CTestFrame* f : {&compressed, &topDown, &zeroWidth, &twoBits, &shortHeader, &huge}) {
        EXPECT_FALSE(b.SetFromDib(f->Header()));
    }
    {
        CPictureLock lock = b.GetMemoryDC();
        EXPECT_TRUE(b.IsLocked());
        CPictureLock moved = std::move(lock);
        EXPECT_FALSE(b.SetFromDib(UniformFrame(4, 4, 1).Header()));
        EXPECT_FALSE(b.SetFromDib(UniformFrame(5, 5, 1).Header()));
    }
    EXPECT_FALSE(b.IsLocked());
    EXPECT_EQ(b.BitmapId(), id);
    EXPECT_EQ(b.GetSize(), (CSize{4, 4}));
    EXPECT_EQ(PixelAt(b, 3, 3), Grey(77));
    EXPECT_TRUE(b.SetFromDib(UniformFrame(4, 4, 1).Header()));
}

TEST(Picture, SizeComesFromPictureThenAccumulator) {
    CIntensityBitmap b;
    EXPECT_EQ(b.GetSize(), (CSize{0, 0}));
    const CTestFrame qvga = UniformFrame(320, 240, 0);
    b.ResetSums(qvga.Header());
    EXPECT_FALSE(b.HasBitmap());
    EXPECT_EQ(b.GetSize(), (CSize{320, 240}));
    ASSERT_TRUE(b.SetFromDib(UniformFrame(16, 8, 0).Header()));
    EXPECT_EQ(b.GetSize(), (CSize{16, 8}));
}

TEST(Picture, RenderLevelsPaintsTheGreyImage) {
    const CTestFrame f(5, 4, 24, [](int x, int y) {
        return x == 3 && y == 1 ? 0u : 0x1E140Au;  // (B, G, R) = (10, 20, 30)
    });
    CIntensityBitmap b;
    b.RenderLevels();  // neither picture nor sums: nothing to do
    ASSERT_TRUE(b.SetFromDib(f.Header()));
    b.ResetSums(f.Header());
    b.AddFrame(f.Header());
    b.RenderLevels();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(b, x, y), x == 3 && y == 1 ? 0u : kWhite);
    }
    EXPECT_FALSE(b.IsLocked());

    // A picture larger than the accumulator is painted only where the two overlap.
    CIntensityBitmap big;
    ASSERT_TRUE(big.SetFromDib(UniformFrame(8, 8, 50).Header()));
    big.AddFrame(f.Header());
    big.RenderLevels();
    EXPECT_EQ(PixelAt(big, 3, 1), 0u);
    EXPECT_EQ(PixelAt(big, 4, 3), kWhite);
    EXPECT_EQ(PixelAt(big, 7, 7), Grey(50));
}

TEST(Picture, LevelsOutsideTheByteAreClampedNotWrapped) {
    // Rendered from the message hook in the middle of a pass, the bounds cover only the row done
    // so far, so the other row (not yet added to) lies far beyond them: above the ceiling it
    // must be painted white, below the floor black, not the low byte of its level. The frame is
    // wide enough that each chunk of the pass is one row, and the hook runs after every chunk.
    CImagingThreads oneThread(1);
    SetPumpInterval(std::chrono::nanoseconds(0));
    const int width = 1 << 18;
    const CTestFrame first(width, 2, 32, [](int, int y) { return Grey(y == 0 ? 200 : 100); });
    const CTestFrame second(width, 2, 32, [](int x, int) { return Grey(x == 0 ? 0 : 1); });
    CIntensityBitmap b;
    ASSERT_TRUE(b.SetFromDib(first.Header()));
    b.AddFrame(first.Header());
    int calls = 0;
    int pendingRow = -1;
    uint32_t pendingPixel = 1, expected = 2;
    SetPumpPendingMessages([&] {
        if (++calls != 2) return;  // between the two rows of the second frame
        b.RenderLevels();
        if (b.m_nMin == 300 && b.m_nMax == 303) {
            // Bottom row done; the top row's sum 600 has level (600 - 300) x 255 / 3 = 25500.
            pendingRow = 0;
            expected = kWhite;
        } else if (b.m_nMin == 600 && b.m_nMax == 603) {
            // Top row done; the bottom row's sum 300 has level -25500.
            pendingRow = 1;
            expected = 0;
        }
        if (pendingRow >= 0) pendingPixel = PixelAt(b, 5, pendingRow);
    });
    b.AddFrame(second.Header());
    SetPumpPendingMessages({});
    SetPumpInterval(kPumpInterval);
    EXPECT_EQ(calls, 2);
    ASSERT_GE(pendingRow, 0) << "the hook did not run between the rows";
    EXPECT_EQ(pendingPixel, expected);
}

TEST(Picture, DrawSquareOutlinesWithExclusiveCorner) {
    CIntensityBitmap b;
    b.DrawSquare(5, 5, 2);  // no picture: nothing to draw into
    ASSERT_TRUE(b.SetFromDib(UniformFrame(200, 200, 0).Header()));
    b.DrawSquare(100, 100, 50);
    EXPECT_FALSE(b.IsLocked());
    const int painted[][2] = {{50, 50}, {149, 50}, {50, 149}, {149, 149}, {100, 50}, {50, 100}};
    const int clear[][2] = {{150, 150}, {49, 49}, {51, 51}, {100, 100}, {150, 100}, {100, 150}};
    for (const auto& p : painted) EXPECT_EQ(PixelAt(b, p[0], p[1]), kWhite) << p[0] << "," << p[1];
    for (const auto& p : clear) EXPECT_EQ(PixelAt(b, p[0], p[1]), 0u) << p[0] << "," << p[1];
}

TEST(Picture, DrawingIsClippedToThePicture) {
    CIntensityBitmap b;
    ASSERT_TRUE(b.SetFromDib(UniformFrame(10, 10, 0).Header()));
    b.DrawSquare(0, 0, 3);  // left and top edges outside
    EXPECT_EQ(PixelAt(b, 2, 0), kWhite);
    EXPECT_EQ(PixelAt(b, 2, 2), kWhite);
    EXPECT_EQ(PixelAt(b, 0, 2), kWhite);
    EXPECT_EQ(PixelAt(b, 1, 1), 0u);
    // Negative and huge half-sides and far centres must not write outside the picture.
    b.DrawSquare(5, 5, -2);  // the same square as with +2
    EXPECT_EQ(PixelAt(b, 3, 3), kWhite);
    EXPECT_EQ(PixelAt(b, 6, 6), kWhite);
    EXPECT_EQ(PixelAt(b, 4, 4), 0u);
    b.DrawSquare(INT_MAX, INT_MIN, INT_MAX);
    b.DrawSquare(5, 5, INT_MAX);
    b.DrawSquare(-100, 5, 3);
    EXPECT_EQ(PixelAt(b, 9, 9), 0u);

    CPictureLock lock = b.GetMemoryDC();
    lock.SetPixel(-1, 0, kWhite);
    lock.SetPixel(10, 9, kWhite);
    lock.SetPixel(9, 9, 0x123456);
    lock.FrameRect(8, 8, 8, 12, kWhite);  // no width: nothing
    EXPECT_EQ(PixelAt(b, 9, 9), 0x123456u);
    EXPECT_EQ(PixelAt(b, 8, 8), 0u);
}
