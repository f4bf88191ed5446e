// Passes shared out in row bands: the bands cover the rows, and every result is the one the
// calling thread alone gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "DibBuilder.h"
#include "ImageContents.h"
#include "ImagingThreads.h"
#include "imaging/IntensityBitmap.h"
#include "imaging/RowBands.h"

namespace {

constexpr int64_t kLarge = kMinSharedPixels;

uint32_t Scramble(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// Stored rows (bottom row first) of noise bytes. For 24 and 32 bits the channels stay within
// 16 .. 239, except one black pixel in the bottom right corner and one white in the middle: the
// floor and the ceiling then lie in bands other than the first of their blocks.
std::vector<std::vector<uint8_t>> NoiseRows(int width, int height, int bitCount, uint32_t seed) {
    const size_t rowBytes = (static_cast<size_t>(width) * bitCount + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height),
                                           std::vector<uint8_t>(rowBytes));
    uint32_t n = seed * 0x9E3779B9u;
    for (auto& row : rows) {
        for (uint8_t& byte : row) byte = static_cast<uint8_t>(Scramble(++n));
    }
    if (bitCount == 24 || bitCount == 32) {
        const size_t bytes = static_cast<size_t>(bitCount / 8);
        for (auto& row : rows) {
            for (uint8_t& byte : row) byte = static_cast<uint8_t>(16 + byte % 224);
        }
        auto pixel = [&](int x, int y) {
            return &rows[static_cast<size_t>(height - 1 - y)][x * bytes];
        };
        std::fill_n(pixel(width - 1, height - 1), 3, uint8_t{0});
        std::fill_n(pixel(width / 2, height / 2), 3, uint8_t{255});
    }
    return rows;
}

CTestFrame NoiseFrame(int width, int height, int bitCount, uint32_t seed) {
    // An 8-bit table shorter than the indices reach, so that some pixels show black.
    const uint32_t clrUsed = bitCount == 8 ? 200 : 0;
    std::vector<uint32_t> table;
    if (bitCount <= 8) {
        const uint32_t entries = clrUsed ? clrUsed : 1u << bitCount;
        for (uint32_t i = 0; i < entries; ++i) table.push_back(Scramble(seed + i) & 0xFFFFFF);
    }
    return CTestFrame::FromPacked(PackDib(MakeHeader(width, height, bitCount, clrUsed), table,
                                          NoiseRows(width, height, bitCount, seed)));
}

struct SPassResults {
    std::vector<uint32_t> decoded;
    std::vector<int> sums;
    int floor = 0, ceiling = 0, frames = 0;
    std::vector<uint32_t> levels;         // from the table of grey values
    std::vector<uint32_t> clampedLevels;  // level by level, bounds narrower than the sums
    int discMean = 0;
};

// Every full-image pass over frames of one size: sums added onto sums and stored after a reset
// that keeps the buffer, the picture decoded and rendered both ways.
SPassResults RunPasses(const std::vector<CTestFrame>& frames) {
    SPassResults r;
    CIntensityBitmap b;
    EXPECT_TRUE(b.SetFromDib(frames[0].Header()));
    r.decoded = PictureOf(b);
    b.AddFrame(frames[0].Header());
    b.AddFrame(frames[1].Header());
    b.ResetSums(frames[0].Header());
    for (const CTestFrame& f : frames) {
        EXPECT_TRUE(b.SetFromDib(f.Header()));
        b.AddFrame(f.Header());
    }
    r.sums = SumsOf(b);
    r.floor = b.m_nMin;
    r.ceiling = b.m_nMax;
    r.frames = b.m_nFrames;
    r.discMean = b.DiscMean(b.m_nWidth / 2, b.m_nHeight / 2,
                            std::min(b.m_nWidth, b.m_nHeight) * 2 / 5);
    b.RenderLevels();
    r.levels = PictureOf(b);
    b.m_nMin = -100;
    b.m_nMax = 300;
    b.RenderLevels();
    r.clampedLevels = PictureOf(b);
    return r;
}

// Index of the first difference, or -1: a failure names one pixel, not a million.
template <typename T>
int64_t FirstDifference(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return 0;
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : m.first - a.begin();
}

}  // namespace

TEST(RowBands, ChunksCoverEveryRowOnceEachSlotOnOneThread) {
    struct Case {
        int threads;
        int64_t rowPixels;
        int64_t rows;
        int maxSlots;
    };
    const Case cases[] = {
        {4, 1024, 1000, 4},
        {3, 4096, 777, 3},
        {4, kLarge, 2, 2},         // a chunk of one row each: no more slots than rows
        {4, kLarge, 1, 1},
        {4, 1000, kLarge / 1000, 1},  // a small pass stays on the calling thread
        {1, 4096, 5000, 1},
        {4, 1024, 0, 0},
    };
    const auto caller = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.rows << " rows of "
                                        << c.rowPixels);
        CImagingThreads threads(c.threads);
        const int64_t first = 7;
        std::vector<std::atomic<int>> visits(static_cast<size_t>(c.rows));
        std::array<std::atomic<std::thread::id>, kMaxRowBands> slotThread{};
        std::atomic<bool> shared{false};
        auto record = [&](int slot, int64_t b, int64_t e) {
            ASSERT_GE(slot, 0);
            ASSERT_LT(slot, kMaxRowBands);
            std::thread::id none{};
            const auto me = std::this_thread::get_id();
            if (!slotThread[static_cast<size_t>(slot)].compare_exchange_strong(none, me) &&
                none != me) {
                shared = true;
            }
            for (int64_t r = b; r < e; ++r) ++visits[static_cast<size_t>(r - first)];
        };
        const int n = RunRowBands(c.rowPixels, first, first + c.rows, record);
        EXPECT_LE(n, c.maxSlots);
        if (c.maxSlots <= 1) {
            EXPECT_EQ(n, c.maxSlots);
        }
        for (size_t r = 0; r < visits.size(); ++r) ASSERT_EQ(visits[r].load(), 1) << r;
        EXPECT_FALSE(shared.load()) << "a slot's chunks ran on two threads";
        // Helpers still awake from the last pass may take every chunk before the calling thread
        // asks for one; what the calling thread works, it works as slot 0.
        const std::thread::id none{};
        if (slotThread[0].load() != none) {
            EXPECT_EQ(slotThread[0].load(), caller);
        }
        for (int k = 1; k < kMaxRowBands; ++k) {
            EXPECT_NE(slotThread[static_cast<size_t>(k)].load(), caller) << k;
        }
        for (int k = 0; k < kMaxRowBands; ++k) {
            const auto t = slotThread[static_cast<size_t>(k)].load();
            if (k >= n) {
                EXPECT_EQ(t, none) << k;
            }
            for (int j = 0; j < k && t != none; ++j) {
                EXPECT_NE(t, slotThread[static_cast<size_t>(j)].load()) << k;
            }
        }
    }
}

TEST(RowBands, PausesComeBetweenChunksWithTheRowsDoneAPrefix) {
    // A pause after every chunk of the calling thread: the rows before rowsDone are complete,
    // none after them has been touched, no chunk is in progress anywhere, and the pause runs on
    // the calling thread. A pause that answers false ends the pass there. Also with pauses after
    // a slice of time and one slot far slower than the others, whose chunks lag behind theirs.
    const auto caller = std::this_thread::get_id();
    struct Case {
        int threads;
        std::chrono::nanoseconds slice;
        bool slowSlot;
    };
    const Case cases[] = {{1, {}, false},
                          {4, {}, false},
                          {4, std::chrono::microseconds(200), true}};
    for (const Case& c : cases) {
        for (int stopAt : {0, 3}) {
            const int threads = c.threads;
            SCOPED_TRACE(testing::Message() << threads << " threads, stop at pause " << stopAt
                                            << (c.slowSlot ? ", a slow slot" : ""));
            CImagingThreads pool(threads);
            // Long enough, with a slow slot, for several slices however the threads are run.
            const int64_t rows = c.slowSlot ? 8000 : 2000;
            std::vector<std::atomic<int>> visits(rows);
            std::atomic<int> inChunk{0};
            auto work = [&](int slot, int64_t b, int64_t e) {
                ++inChunk;
                if (c.slowSlot) {
                    std::this_thread::sleep_for(std::chrono::microseconds(slot == 2 ? 600 : 60));
                }
                for (int64_t r = b; r < e; ++r) ++visits[static_cast<size_t>(r)];
                --inChunk;
            };
            int pauses = 0;
            int64_t lastDone = 0;
            bool sound = true;
            auto pause = [&](int64_t done) {
                ++pauses;
                sound = sound && std::this_thread::get_id() == caller && inChunk.load() == 0 &&
                        done >= lastDone && done < rows;
                for (int64_t r = 0; r < rows; ++r) {
                    sound = sound && visits[static_cast<size_t>(r)].load() == (r < done ? 1 : 0);
                }
                lastDone = done;
                return pauses != stopAt;
            };
            RunRowBands(1024, 0, rows, work, pause, c.slice);
            EXPECT_TRUE(sound);
            // Pauses after slices of time come as the threads are run; the pass must end either
            // way, stopped or whole.
            const bool stopped = c.slowSlot ? pauses == stopAt && stopAt > 0 : stopAt > 0;
            if (c.slowSlot) {
                EXPECT_GE(pauses, 1);
            }
            if (stopped) {
                EXPECT_EQ(pauses, stopAt);
                for (int64_t r = lastDone; r < rows; ++r) {
                    ASSERT_EQ(visits[static_cast<size_t>(r)].load(), 0) << r;
                }
            } else {
                if (!c.slowSlot) {
                    EXPECT_GE(pauses, 2);
                }
                for (int64_t r = 0; r < rows; ++r) ASSERT_EQ(visits[static_cast<size_t>(r)].load(), 1) << r;
            }
        }
    }
}

TEST(RowBands, APassStartedInAPauseRunsOnTheCallingThreadAlone) {
    CImagingThreads pool(4);
    const auto caller = std::this_thread::get_id();
    int inner = -1;
    bool innerOnCaller = true;
    RunRowBands(1024, 0, 2000, [](int, int64_t, int64_t) {},
                [&](int64_t) {
                    if (inner < 0) {
                        inner = RunRowBands(1024, 0, 2000, [&](int slot, int64_t, int64_t) {
                            innerOnCaller = innerOnCaller && slot == 0 &&
                                            std::this_thread::get_id() == caller;
                        });
                    }
                    return true;
                },
                std::chrono::nanoseconds(0));
    EXPECT_EQ(inner, 1);
    EXPECT_TRUE(innerOnCaller);
}

TEST(RowBands, ExceptionOfAHelperReachesTheCallerOnceNoChunkIsInProgress) {
    CImagingThreads threads(4);
    std::atomic<int> inChunk{0};
    std::atomic<bool> helperIn{false};
    auto work = [&](int slot, int64_t, int64_t) {
        ++inChunk;
        struct CLeave {
            std::atomic<int>& n;
            ~CLeave() { --n; }
        } leave{inChunk};
        if (slot != 0) {
            helperIn = true;
            throw std::runtime_error("helper");
        }
        // The calling thread holds on until a helper has had its chunk, however late it woke.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!helperIn && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    bool thrown = false;
    try {
        RunRowBands(1024, 0, 4000, work);
    } catch (const std::runtime_error&) {
        thrown = true;
        EXPECT_EQ(inChunk.load(), 0);
    }
    EXPECT_TRUE(thrown);
    // The pool goes on working.
    std::atomic<int64_t> rows{0};
    EXPECT_GE(RunRowBands(1024, 0, 4000, [&](int, int64_t b, int64_t e) { rows += e - b; }), 1);
    EXPECT_EQ(rows.load(), 4000);
}

TEST(RowBands, SharedPassesGiveTheResultsOfOneThread) {
    // Sizes whose blocks of rows split into bands of unequal height, and depths of every kind
    // the picture decodes; the accumulator takes 24 and 32 bits.
    struct Case {
        int width, height, bitCount;
    };
    const Case cases[] = {
        {1024, 768, 24}, {1023, 769, 24}, {1023, 769, 32}, {641, 479, 24},
        {1023, 769, 16}, {1023, 769, 8},  {1023, 769, 4},  {1023, 769, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << ", " << c.bitCount << " bits");
        const bool analysable = c.bitCount == 24 || c.bitCount == 32;
        if (!analysable) {
            const CTestFrame f = NoiseFrame(c.width, c.height, c.bitCount, 1);
            std::vector<uint32_t> pictures[2];
            for (int threads : {1, 4}) {
                CImagingThreads pool(threads);
                CIntensityBitmap b;
                ASSERT_TRUE(b.SetFromDib(f.Header()));
                pictures[threads == 1 ? 0 : 1] = PictureOf(b);
            }
            EXPECT_EQ(FirstDifference(pictures[0], pictures[1]), -1);
            continue;
        }
        std::vector<CTestFrame> frames;
        for (uint32_t seed : {1u, 2u, 3u}) {
            frames.push_back(NoiseFrame(c.width, c.height, c.bitCount, seed));
        }
        SPassResults one, shared;
        {
            CImagingThreads pool(1);
            one = RunPasses(frames);
        }
        {
            CImagingThreads pool(4);
            shared = RunPasses(frames);
        }
        // The planted extremes over three frames.
        EXPECT_EQ(one.floor, 0);
        EXPECT_EQ(one.ceiling, 3 * 765);
        EXPECT_EQ(one.frames, 3);
        EXPECT_EQ(shared.floor, one.floor);
        EXPECT_EQ(shared.ceiling, one.ceiling);
        EXPECT_EQ(shared.frames, one.frames);
        EXPECT_EQ(shared.discMean, one.discMean);
        EXPECT_EQ(FirstDifference(shared.decoded, one.decoded), -1);
        EXPECT_EQ(FirstDifference(shared.sums, one.sums), -1);
        EXPECT_EQ(FirstDifference(shared.levels, one.levels), -1);
        EXPECT_EQ(FirstDifference(shared.clampedLevels, one.clampedLevels), -1);
    }
}
