// The accumulator of blue + green + red sums and the levels taken from it.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

#include "DibBuilder.h"
#include "CountingPump.h"
#include "ImagingThreads.h"
#include "TestFrames.h"
#include "imaging/IntensityBitmap.h"
#include "imaging/PumpHook.h"

namespace {

uint32_t Rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

// A picture with some structure in every channel, so that sums differ from pixel to pixel.
uint32_t Textured(int x, int y) {
    return Rgb((x * 37 + y * 11) % 256, (x * y * 7 + 3) % 256, (y * 53 + x) % 256);
}

int Cell(const CIntensityBitmap& b, int x, int y) { return b.SumRows().At(x, y); }

// The smoothed sum straight from the weights 2h^2 - i^2 - j^2, for comparison with the cached
// kernel: cells outside the image weigh nothing, the divisor is the whole kernel's weight.
int64_t ReferenceKernelMean(const CIntensityBitmap& b, int x, int y, int h) {
    int64_t total = 0, weights = 0;
    for (int j = -h; j <= h; ++j) {
        for (int i = -h; i <= h; ++i) {
            const int64_t w = 2 * int64_t{h} * h - i * i - j * j;
            weights += w;
            const int xx = x + i, yy = y + j;
            if (xx >= 0 && yy >= 0 && xx < b.m_nWidth && yy < b.m_nHeight) {
                total += w * Cell(b, xx, yy);
            }
        }
    }
    return total / weights;
}

int ReferenceLevel(const CIntensityBitmap& b, int64_t a) {
    return static_cast<int>((a - b.m_nMin) * 255 / (b.m_nMax - b.m_nMin));
}

}  // namespace

TEST(Accumulator, EmptyAndZeroedGiveLevelZero) {
    CIntensityBitmap b;
    EXPECT_FALSE(b.HasSums());
    EXPECT_EQ(b.GetLevel(0, 0, 0), 0);
    EXPECT_EQ(b.GetLevel(5, 5, 2), 0);
    EXPECT_EQ(b.ZoneDifference(5, 5, 3, 0), 0);
    EXPECT_EQ(b.DiscMean(5, 5, 2), 0);

    const CTestFrame f = UniformFrame(8, 6, 200);
    b.ResetSums(f.Header());
    ASSERT_TRUE(b.HasSums());
    EXPECT_EQ(b.m_nFrames, 0);
    EXPECT_EQ(b.m_nMin, 0);
    EXPECT_EQ(b.m_nMax, 255);
    EXPECT_EQ(b.m_nCells, 48);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(Cell(b, x, y), 0);
            EXPECT_EQ(b.GetLevel(x, y, 0), 0);
            EXPECT_EQ(b.GetLevel(x, y, 1), 0);
        }
    }
}

TEST(Accumulator, OneDarkPixelSpansTheLevels) {
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const CTestFrame f(5, 4, bits, [](int x, int y) {
            return x == 3 && y == 1 ? 0u : Rgb(30, 20, 10);
        });
        CIntensityBitmap b;
        b.ResetSums(f.Header());
        b.AddFrame(f.Header());
        EXPECT_EQ(b.m_nFrames, 1);
        EXPECT_EQ(b.m_nMin, 0);
        EXPECT_EQ(b.m_nMax, 60);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool dark = x == 3 && y == 1;
                EXPECT_EQ(Cell(b, x, y), dark ? 0 : 60);
                EXPECT_EQ(b.GetLevel(x, y, 0), dark ? 0 : 255);
            }
        }
    }
}

TEST(Accumulator, PaddedRowsOf24BitsSumAsThe32BitFrame) {
    for (int width : {1, 2, 3, 5, 6, 7, 13}) {
        SCOPED_TRACE(width);
        const CTestFrame f24(width, 3, 24, Textured);
        const CTestFrame f32(width, 3, 32, Textured);
        CIntensityBitmap a, b;
        a.AddFrame(f24.Header());
        b.AddFrame(f32.Header());
        ASSERT_TRUE(a.HasSums() && b.HasSums());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t c = Textured(x, y);
                const int expected =
                    static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF));
                EXPECT_EQ(Cell(a, x, y), expected);
                EXPECT_EQ(Cell(b, x, y), expected);
            }
        }
        EXPECT_EQ(a.m_nMin, b.m_nMin);
        EXPECT_EQ(a.m_nMax, b.m_nMax);
    }
}

TEST(Accumulator, RowZeroIsTheFramesLastStoredRow) {
    CTestFrame f = UniformFrame(4, 3, 0, 24);
    // The last stored row is the top of the picture.
    uint8_t* lastRow = f.Bytes() + sizeof(BITMAPINFOHEADER) + 2 * DibStride(4, 24);
    lastRow[0] = 7;  // blue of the top-left pixel
    lastRow[5] = 9;  // red of the second pixel
    CIntensityBitmap b;
    b.AddFrame(f.Header());
    EXPECT_EQ(Cell(b, 0, 0), 7);
    EXPECT_EQ(Cell(b, 1, 0), 9);
    EXPECT_EQ(Cell(b, 0, 2), 0);
}

TEST(Accumulator, FramesAddUpAndBoundsAreTakenAfresh) {
    const CTestFrame dim = UniformFrame(4, 4, 10);
    const CTestFrame spot(4, 4, 24, [](int x, int y) { return Grey(x == 0 && y == 0 ? 100 : 20); });
    CIntensityBitmap b;
    b.ResetSums(dim.Header());
    b.AddFrame(dim.Header());
    b.AddFrame(spot.Header());
    EXPECT_EQ(b.m_nFrames, 2);
    EXPECT_EQ(Cell(b, 0, 0), 330);
    EXPECT_EQ(Cell(b, 3, 3), 90);
    EXPECT_EQ(b.m_nMin, 90);
    EXPECT_EQ(b.m_nMax, 330);
    EXPECT_EQ(b.GetLevel(0, 0, 0), 255);
    EXPECT_EQ(b.GetLevel(1, 1, 0), 0);
}

TEST(Accumulator, AnotherFrameShapeRestarts) {
    const CTestFrame a = UniformFrame(4, 3, 10);
    CIntensityBitmap b;
    b.AddFrame(a.Header());
    b.AddFrame(a.Header());
    ASSERT_EQ(b.m_nFrames, 2);

    struct Case { int width, height; } cases[] = {{5, 3}, {3, 4} /* same cell count */, {4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const CTestFrame f = UniformFrame(c.width, c.height, 50);
        b.AddFrame(f.Header());
        EXPECT_EQ(b.m_nFrames, 1);
        EXPECT_EQ(b.m_nWidth, c.width);
        EXPECT_EQ(b.m_nHeight, c.height);
        EXPECT_EQ(Cell(b, c.width - 1, c.height - 1), 150);
    }
}

TEST(Accumulator, FramesItCannotReadAreIgnored) {
    const CTestFrame good = UniformFrame(4, 3, 10);
    CIntensityBitmap b;
    b.AddFrame(good.Header());

    CTestFrame compressed = UniformFrame(4, 3, 99);
    compressed.MutableHeader()->biCompression = 1;
    CTestFrame eightBit = UniformFrame(4, 3, 99);
    eightBit.MutableHeader()->biBitCount = 8;
    CTestFrame topDown = UniformFrame(4, 3, 99);
    topDown.MutableHeader()->biHeight = -3;
    for (const CTestFrame* f : {&compressed, &eightBit, &topDown}) {
        b.AddFrame(f->Header());
        EXPECT_EQ(b.m_nFrames, 1);
        EXPECT_EQ(Cell(b, 0, 0), 30);
    }
    b.AddFrame(nullptr);
    b.ResetSums(nullptr);
    EXPECT_EQ(b.m_nFrames, 1);

    // A header whose width x height would overflow is not allocated.
    BITMAPINFOHEADER huge = MakeHeader(INT_MAX, INT_MAX, 24);
    b.ResetSums(&huge);
    EXPECT_EQ(b.m_nFrames, 1);
    EXPECT_EQ(b.m_nWidth, 4);
}

TEST(Accumulator, KernelLevelAtTheCornerDividesByTheWholeKernel) {
    // Sums of 100 everywhere except one dark pixel far from the corner: floor 0, ceiling 100.
    const CTestFrame f(20, 20, 24, [](int x, int y) {
        return x == 19 && y == 19 ? 0u : Rgb(34, 33, 33);
    });
    CIntensityBitmap b;
    b.AddFrame(f.Header());
    ASSERT_EQ(b.m_nMin, 0);
    ASSERT_EQ(b.m_nMax, 100);
    // The 3 x 3 cells inside the image weigh 8 + 7 + 7 + 6 + 4 + 4 + 3 + 3 = 42 of 100.
    EXPECT_EQ(b.GetLevel(0, 0, 2), 107);
    EXPECT_EQ(b.GetLevel(10, 10, 2), 255);
    EXPECT_EQ(b.GetLevel(10, 10, 1), 255);
}

TEST(Accumulator, KernelLevelBelowTheFloorTruncatesTowardZero) {
    // Floor 300, ceiling 600: at the corner a = 42 x 300 / 100 = 126, level (126 - 300) x 255 /
    // 300 = -147.9, truncated to -147.
    const CTestFrame f(20, 20, 24, [](int x, int y) { return Grey(x == 19 && y == 19 ? 200 : 100); });
    CIntensityBitmap b;
    b.AddFrame(f.Header());
    EXPECT_EQ(b.GetLevel(0, 0, 2), -147);
}

TEST(Accumulator, CachedKernelMatchesTheWeights) {
    // Border points, inner points and points outside, with half-sizes in changing order so that
    // the cache is rebuilt and reused; 150 takes the uncached path.
    const CTestFrame f(40, 30, 24, Textured);
    CIntensityBitmap b;
    b.AddFrame(f.Header());
    const int halfSizes[] = {1, 2, 2, 3, 1, 5, 150, 2, 128};
    const int points[][2] = {{0, 0}, {39, 29}, {20, 15}, {1, 28}, {-3, 4}, {45, 10}, {-200, -200}};
    for (int h : halfSizes) {
        for (const auto& p : points) {
            SCOPED_TRACE(testing::Message() << "h " << h << " at " << p[0] << "," << p[1]);
            EXPECT_EQ(b.GetLevel(p[0], p[1], h), ReferenceLevel(b, ReferenceKernelMean(b, p[0], p[1], h)));
        }
    }
}

TEST(Accumulator, UniformBrightnessGivesLevelZero) {
    for (int grey : {0, 128}) {
        const CTestFrame f = UniformFrame(6, 6, grey);
        CIntensityBitmap b;
        b.AddFrame(f.Header());
        ASSERT_EQ(b.m_nMin, b.m_nMax);
        EXPECT_EQ(b.GetLevel(2, 2, 0), 0);
        EXPECT_EQ(b.GetLevel(2, 2, 2), 0);
    }
}

TEST(Accumulator, PointsAnywhereAreSafe) {
    const CTestFrame f(10, 8, 24, [](int x, int) { return Grey(x < 5 ? 20 : 200); });
    CIntensityBitmap b;
    b.AddFrame(f.Header());
    // A single pixel outside has level 0; a window that misses the image has a = 0.
    EXPECT_EQ(b.GetLevel(-1, 0, 0), 0);
    EXPECT_EQ(b.GetLevel(10, 0, 0), 0);
    EXPECT_EQ(b.GetLevel(0, 8, 0), 0);
    EXPECT_EQ(b.GetLevel(INT_MIN, INT_MAX, 0), 0);
    EXPECT_EQ(b.GetLevel(100, 100, 3), ReferenceLevel(b, 0));
    EXPECT_EQ(b.GetLevel(3, 3, -4), b.GetLevel(3, 3, 0));
    // Extreme windows are clipped to the image; the weights of a huge kernel dwarf the sums.
    EXPECT_EQ(b.GetLevel(INT_MAX, INT_MIN, INT_MAX), ReferenceLevel(b, 0));
    EXPECT_EQ(b.GetLevel(0, 0, INT_MAX), ReferenceLevel(b, 0));
    EXPECT_EQ(b.ZoneDifference(INT_MAX, INT_MIN, INT_MAX, 0), 0);
    EXPECT_EQ(b.ZoneDifference(5, 4, -3, 0), 0);
}

TEST(Accumulator, PassesCallTheMessageHook) {
    CountingPump pump;
    const CTestFrame small = UniformFrame(4, 4, 10);
    CIntensityBitmap b;
    b.AddFrame(small.Header());
    EXPECT_GE(pump.calls, 1);

    // A large frame is worked in slices with the hook between them.
    const CTestFrame large = UniformFrame(1024, 1024, 10, 32);
    b.ResetSums(large.Header());
    pump.calls = 0;
    b.AddFrame(large.Header());
    EXPECT_GE(pump.calls, 4);
    EXPECT_EQ(b.m_nFrames, 1);
}

TEST(Accumulator, TheHookRunsBetweenSlicesOfTimeNotOfPixels) {
    // However many pixels, a pass that ends within its first slice calls the hook once, at its
    // start: the slices are measured in time, so a fast pass is not held up by the hook.
    const CTestFrame large = UniformFrame(1024, 1024, 10, 32);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        CImagingThreads pool(threads);
        CountingPump pump({}, std::chrono::hours(1));
        CIntensityBitmap b;
        b.AddFrame(large.Header());
        b.AddFrame(large.Header());
        EXPECT_EQ(pump.calls, 2);
        EXPECT_EQ(b.m_nFrames, 2);
        EXPECT_EQ(Cell(b, 1023, 1023), 60);
    }
}

TEST(Accumulator, ResetThatKeepsTheBufferReadsAsZero) {
    // A reset of the same size (or the same cell count in another shape) keeps the buffer; every
    // reader must see zeros, and the next frame must not be added onto the old sums.
    const CTestFrame bright = UniformFrame(6, 4, 200);
    const CTestFrame dim(6, 4, 24, [](int x, int y) { return Grey(x == 0 && y == 3 ? 0 : 10); });
    const CTestFrame turned = UniformFrame(4, 6, 200);
    for (const CTestFrame* reset : {&bright, &turned}) {
        CIntensityBitmap b;
        ASSERT_TRUE(b.SetFromDib(bright.Header()));
        b.AddFrame(bright.Header());
        b.AddFrame(bright.Header());
        b.ResetSums(reset->Header());
        const int w = b.m_nWidth, h = b.m_nHeight;
        EXPECT_EQ(b.GetLevel(1, 1, 0), 0);
        EXPECT_EQ(b.GetLevel(2, 2, 1), 0);
        EXPECT_EQ(b.DiscMean(2, 2, 1), 0);
        b.RenderLevels();
        EXPECT_EQ(b.PictureRows().At(0, 0), 0u);
        EXPECT_EQ(Cell(b, w - 1, h - 1), 0);

        b.ResetSums(dim.Header());
        b.AddFrame(dim.Header());
        EXPECT_EQ(b.m_nFrames, 1);
        EXPECT_EQ(b.m_nMin, 0);
        EXPECT_EQ(b.m_nMax, 30);
        EXPECT_EQ(Cell(b, 5, 0), 30);
        EXPECT_EQ(Cell(b, 0, 3), 0);
        EXPECT_EQ(b.DiscMean(3, 2, 1), 10);
    }
    // Read before the first frame only through the measurements: the disc still counts the
    // pixels of rows not yet written as zeros.
    CIntensityBitmap b;
    b.AddFrame(bright.Header());
    b.ResetSums(bright.Header());
    b.m_nFrames = 1;
    EXPECT_EQ(b.DiscMean(3, 2, 5), 0);
}

TEST(Accumulator, RestartFromTheHookEndsTheInterruptedPass) {
    // A handler that runs inside the pass, once two of the four blocks of rows are in, and
    // restarts the accumulator: with another size, which frees the buffer the pass was filling,
    // or with the same, which keeps it and makes it read as zero. The interrupted pass must not
    // write into the buffer again nor count its frame, and the restart stands. A pass shared out
    // in bands must run the hook on its own thread only, once all the bands so far are over
    // (AddressSanitizer reports a band that writes into the freed buffer).
    const CTestFrame large = UniformFrame(1024, 1024, 10, 32);
    const CTestFrame other = UniformFrame(7, 5, 40);
    const auto caller = std::this_thread::get_id();
    for (int threads : {1, 4}) {
        for (bool sameSize : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, same size " << sameSize);
            CImagingThreads pool(threads);
            CIntensityBitmap b;
            b.AddFrame(large.Header());
            int outerCalls = 0;
            bool fired = false, elsewhere = false;
            CountingPump pump([&] {
                if (std::this_thread::get_id() != caller) elsewhere = true;
                if (fired || ++outerCalls != 3) return;
                fired = true;
                if (sameSize) {
                    b.ResetSums(large.Header());
                } else {
                    b.AddFrame(other.Header());
                }
            });
            b.AddFrame(large.Header());
            EXPECT_TRUE(fired);
            EXPECT_FALSE(elsewhere);
            EXPECT_EQ(outerCalls, 3);  // the pass went no further
            if (sameSize) {
                EXPECT_EQ(b.m_nFrames, 0);
                EXPECT_EQ(b.m_nMin, 0);
                EXPECT_EQ(b.m_nMax, 255);
                for (int y : {0, 511, 512, 1023}) EXPECT_EQ(Cell(b, 5, y), 0) << y;
            } else {
                EXPECT_EQ(b.m_nWidth, 7);
                EXPECT_EQ(b.m_nHeight, 5);
                EXPECT_EQ(b.m_nFrames, 1);
                EXPECT_EQ(Cell(b, 6, 4), 120);
            }
        }
    }
}

TEST(Accumulator, FrameAddedFromTheHookCountsOnce) {
    // The same frame added again by a handler in the middle of a pass that follows a reset: the
    // rows the outer pass had stored and those it stores afterwards both end with two frames.
    const CTestFrame large(1024, 1024, 32, [](int x, int y) { return Grey((x + y) % 200); });
    CIntensityBitmap b;
    b.AddFrame(large.Header());
    b.ResetSums(large.Header());
    int calls = 0;
    CountingPump pump([&] {
        if (++calls == 2) b.AddFrame(large.Header());
    });
    b.AddFrame(large.Header());
    EXPECT_EQ(b.m_nFrames, 2);
    for (int y : {0, 300, 1023}) {
        EXPECT_EQ(Cell(b, 5, y), 6 * ((5 + y) % 200)) << y;
    }
}

TEST(Accumulator, AHandlerMidPassFindsTheRowsDoneAndZerosForTheRest) {
    // After a reset that kept the buffer the old sums still lie in it. The first frame's rows go
    // in the frame's own order, the bottom row first; a handler run between two slices finds the
    // rows done with the frame's sums and every other row zero, whichever reader it asks: a
    // pixel's level, a smoothed level across the edge of the rows done, the cells themselves.
    const int w = 1024, h = 768;  // large enough for the pool to share the rows out
    const CTestFrame old = UniformFrame(w, h, 200);
    const CTestFrame frame(w, h, 24, [](int x, int y) { return Textured(x, y); });
    auto frameSum = [](int x, int y) {
        const uint32_t p = Textured(x, y);
        return static_cast<int>((p >> 16) + ((p >> 8) & 0xFF) + (p & 0xFF));
    };
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CImagingThreads setting(threads);
        CIntensityBitmap b;
        b.AddFrame(old.Header());
        b.AddFrame(old.Header());
        b.ResetSums(frame.Header());
        int pauses = 0, firstDone = -1;
        CountingPump pump([&] {
            if (++pauses != 2) return;
            // Each row reads wholly as the frame's or wholly as zero, the rows done a band at the
            // bottom, reaching neither end of the picture yet.
            firstDone = h;
            for (int y = h - 1; y >= 0; --y) {
                const bool done = b.GetLevel(7, y, 0) == ReferenceLevel(b, frameSum(7, y));
                if (!done) {
                    ASSERT_EQ(b.GetLevel(7, y, 0), ReferenceLevel(b, 0)) << y;
                } else {
                    ASSERT_EQ(firstDone, y + 1) << "rows done below row " << y << " are missing";
                    firstDone = y;
                }
            }
            ASSERT_GT(firstDone, 0);
            ASSERT_LT(firstDone, h);
            // The smoothed level across the edge: the rows above it weigh in as zeros.
            const int r = 3, x = 40, y = firstDone;
            int64_t total = 0, weights = 0;
            for (int j = -r; j <= r; ++j) {
                for (int i = -r; i <= r; ++i) {
                    const int64_t wt = 2 * r * r - i * i - j * j;
                    weights += wt;
                    if (y + j >= firstDone) total += wt * frameSum(x + i, y + j);
                }
            }
            EXPECT_EQ(b.GetLevel(x, y, r), ReferenceLevel(b, total / weights));
            EXPECT_EQ(Cell(b, 100, firstDone - 1), 0);
            EXPECT_EQ(Cell(b, 100, firstDone), frameSum(100, firstDone));
        });
        b.AddFrame(frame.Header());
        ASSERT_GE(pauses, 2);
        EXPECT_EQ(b.m_nFrames, 1);
        for (int y : {0, firstDone - 1, firstDone, h - 1}) {
            EXPECT_EQ(Cell(b, 100, y), frameSum(100, y)) << y;
        }
    }
}
