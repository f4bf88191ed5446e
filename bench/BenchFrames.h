// Frames of the sizes a camera delivers, showing a lit mirror disc past the knife edge, and the
// settings every benchmark of the image passes starts from.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "../tests/TestFrames.h"

// A disc of 40 % of the smaller side about the centre, shaded from left to right as the knife
// cuts it, on a dark background.
inline CTestFrame MirrorFrame(int width, int height, int bitCount) {
    const int cx = width / 2, cy = height / 2, r = std::min(width, height) * 2 / 5;
    return CTestFrame(width, height, bitCount, [=](int x, int y) {
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy > r * r) return Grey(12 + (x + y) % 5);
        return Grey(60 + 120 * (dx + r) / (2 * r) + (x * 7 + y * 3) % 9);
    });
}

// The frame of that size and depth, made once and kept for the whole run.
const CTestFrame& FrameOf(int width, int height, int bitCount);

struct SFrameSize {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// VGA, full HD and 4K UHD.
constexpr SFrameSize kFrameSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};

// The two ways a pass is measured: every pass on the calling thread, and shared with the pool
// as the program runs it.
struct SThreading {
    const char* name;
    int threads;  // for SetImagingThreads: 0 is the program's default
};
constexpr SThreading kThreadings[] = {{"one-thread", 1}, {"pool", 0}};

// Sets the thread count for one benchmark and puts the default back when it ends, so that no
// benchmark depends on which ran before it (random interleaving included).
class CBenchThreads {
public:
    explicit CBenchThreads(int threads);
    ~CBenchThreads();
    CBenchThreads(const CBenchThreads&) = delete;
    CBenchThreads& operator=(const CBenchThreads&) = delete;
};
