// Frames of the sizes a camera delivers, showing a lit mirror disc past the knife edge.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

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

// VGA, full HD and 4K UHD, as width, height, bits per pixel.
inline void FrameSizes(benchmark::internal::Benchmark* b) {
    for (int bits : {24, 32}) {
        b->Args({640, 480, bits})->Args({1920, 1080, bits})->Args({3840, 2160, bits});
    }
    b->ArgNames({"w", "h", "bpp"})->Unit(benchmark::kMicrosecond);
}

inline void FrameSizes24(benchmark::internal::Benchmark* b) {
    b->Args({640, 480, 24})->Args({1920, 1080, 24})->Args({3840, 2160, 24});
    b->ArgNames({"w", "h", "bpp"})->Unit(benchmark::kMicrosecond);
}

// The frame of a benchmark's arguments, made once per size and kept for the whole run.
const CTestFrame& FrameFor(const benchmark::State& state);
