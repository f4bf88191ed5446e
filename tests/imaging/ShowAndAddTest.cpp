// ShowAndAddFrame against the pair of calls it stands for, SetFromDib then AddFrame: the same
// picture, sums, bounds and frame count in every state the accumulator and the picture can be
// in, and the same outcome when a handler run between the pass's slices shows, draws or restarts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "CountingPump.h"
#include "ImageContents.h"
#include "ImagingThreads.h"
#include "TestFrames.h"
#include "imaging/IntensityBitmap.h"

namespace {

uint32_t Textured(int x, int y) {
    return (static_cast<uint32_t>((x * 37 + y * 11) % 256) << 16) |
           (static_cast<uint32_t>((x * y * 7 + 3) % 256) << 8) |
           static_cast<uint32_t>((y * 53 + x) % 256);
}

void ExpectSame(const CIntensityBitmap& got, const CIntensityBitmap& want) {
    EXPECT_EQ(PictureOf(got), PictureOf(want));
    EXPECT_EQ(SumsOf(got), SumsOf(want));
    EXPECT_EQ(got.m_nFrames, want.m_nFrames);
    EXPECT_EQ(got.m_nMin, want.m_nMin);
    EXPECT_EQ(got.m_nMax, want.m_nMax);
    EXPECT_EQ(got.m_nWidth, want.m_nWidth);
    EXPECT_EQ(got.m_nHeight, want.m_nHeight);
}

}  // namespace

TEST(ShowAndAdd, GivesWhatTheTwoCallsGiveInEveryState) {
    // Each case brings both bitmaps into a state, then takes one frame both ways.
    const CTestFrame wide(1921, 3, 24, Textured), wide32(1921, 3, 32, Textured);
    const CTestFrame odd(37, 19, 24, Textured), odd32(37, 19, 32, Textured);
    const CTestFrame turned(19, 37, 24, Textured), grey16(37, 19, 16, {});
    const CTestFrame large(1024, 768, 24, Textured);
    struct Case {
        const char* name;
        std::function<void(CIntensityBitmap&)> before;
        const CTestFrame* frame;
    };
    const Case cases[] = {
        {"nothing yet", [](CIntensityBitmap&) {}, &odd},
        {"picture, no sums", [&](CIntensityBitmap& b) { b.SetFromDib(odd.Header()); }, &odd},
        {"sums, no picture", [&](CIntensityBitmap& b) { b.AddFrame(odd.Header()); }, &odd},
        {"after a reset",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(odd.Header());
             b.AddFrame(odd.Header());
             b.ResetSums(odd.Header());
         },
         &odd},
        {"adding on, 24 bits",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(odd.Header());
             b.AddFrame(odd.Header());
         },
         &odd},
        {"adding on, 32 bits",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(odd32.Header());
             b.AddFrame(odd32.Header());
         },
         &odd32},
        {"a 32-bit frame onto 24-bit sums",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(odd.Header());
             b.AddFrame(odd.Header());
         },
         &odd32},
        {"every tail of a wide row",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(wide.Header());
             b.AddFrame(wide32.Header());
         },
         &wide},
        {"another shape of as many pixels",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(odd.Header());
             b.AddFrame(odd.Header());
         },
         &turned},
        {"a frame the sums cannot take",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(odd.Header());
             b.AddFrame(odd.Header());
         },
         &grey16},
        {"a large frame",
         [&](CIntensityBitmap& b) {
             b.SetFromDib(large.Header());
             b.ResetSums(large.Header());
             b.AddFrame(large.Header());
         },
         &large},
    };
    for (int threads : {1, 4}) {
        CImagingThreads pool(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            CIntensityBitmap got, want;
            c.before(got);
            c.before(want);
            got.ShowAndAddFrame(c.frame->Header());
            want.SetFromDib(c.frame->Header());
            want.AddFrame(c.frame->Header());
            ExpectSame(got, want);
            // And a second time, now that both are of the frame's size where they can be.
            got.ShowAndAddFrame(c.frame->Header());
            want.SetFromDib(c.frame->Header());
            want.AddFrame(c.frame->Header());
            ExpectSame(got, want);
        }
    }
}

TEST(ShowAndAdd, ALockedPictureStaysAndTheFrameIsStillAdded) {
    const CTestFrame first = UniformFrame(37, 19, 40), second(37, 19, 24, Textured);
    CIntensityBitmap b;
    b.SetFromDib(first.Header());
    b.AddFrame(first.Header());
    const std::vector<uint32_t> before = PictureOf(b);
    {
        CPictureLock lock = b.GetMemoryDC();
        b.ShowAndAddFrame(second.Header());
    }
    EXPECT_EQ(PictureOf(b), before);
    EXPECT_EQ(b.m_nFrames, 2);
}

TEST(ShowAndAdd, AHandlerMidwayFindsTheFrameShownWhole) {
    // A handler run inside the pass, before the first row or once part of them are in, shows a
    // frame of its own, draws on the picture or reads it: after the pair of calls it would find
    // the outer frame shown whole, since SetFromDib had finished before AddFrame ran the hook,
    // and what it shows or draws would stand. So it is here, and the sums still take the whole
    // outer frame.
    const CTestFrame large(1024, 768, 24, Textured);
    const CTestFrame own = UniformFrame(1024, 768, 90);
    const CTestFrame small = UniformFrame(7, 5, 90);
    using Seen = std::vector<uint32_t>;
    struct Case {
        const char* name;
        std::function<void(CIntensityBitmap&, Seen&)> handler;
    };
    const Case cases[] = {
        {"shows a frame of the size",
         [&](CIntensityBitmap& b, Seen&) { b.SetFromDib(own.Header()); }},
        {"shows a frame of another size",
         [&](CIntensityBitmap& b, Seen&) { b.SetFromDib(small.Header()); }},
        {"draws a square", [](CIntensityBitmap& b, Seen&) { b.DrawSquare(500, 700, 20); }},
        {"paints the picture", [](CIntensityBitmap& b, Seen& seen) { seen = PictureOf(b); }},
        {"saves the picture", [](CIntensityBitmap& b, Seen& seen) {
             const std::vector<uint8_t> dib = b.GetDib();
             seen.assign(dib.begin(), dib.end());
         }},
    };
    for (int threads : {1, 4}) {
        CImagingThreads pool(threads);
        for (const Case& c : cases) {
            for (int at : {1, 3}) {  // before the first row, or midway
                SCOPED_TRACE(testing::Message() << c.name << " at call " << at << ", " << threads
                                                << " threads");
                CIntensityBitmap got, want;
                Seen gotSeen, wantSeen;
                for (CIntensityBitmap* b : {&got, &want}) {
                    b->SetFromDib(own.Header());
                    b->AddFrame(large.Header());
                }
                // The hook between any two chunks of rows, the handler at its at-th call.
                {
                    int calls = 0;
                    CountingPump hook([&] {
                        if (++calls == at) c.handler(got, gotSeen);
                    });
                    got.ShowAndAddFrame(large.Header());
                }
                {
                    want.SetFromDib(large.Header());
                    int calls = 0;
                    CountingPump hook([&] {
                        if (++calls == at) c.handler(want, wantSeen);
                    });
                    want.AddFrame(large.Header());
                }
                ExpectSame(got, want);
                EXPECT_EQ(gotSeen, wantSeen);
                EXPECT_EQ(got.m_nFrames, 2);
            }
        }
    }
}
