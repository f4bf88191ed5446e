/*
 * Makes each frame on its first request and keeps it for later ones, and puts the imaging threads
 * and the message pump into the same state before and after a benchmark.
 */
#include "BenchFrames.h"

#include <map>
#include <tuple>

#include "imaging/PumpHook.h"
#include "imaging/RowBands.h"

const CTestFrame& FrameOf(int width, int height, int bitCount) {
    static std::map<std::tuple<int, int, int>, CTestFrame> frames;
    const auto key = std::make_tuple(width, height, bitCount);
    auto it = frames.find(key);
    // Adding to a std::map moves no existing entry, so references returned earlier stay valid.
    if (it == frames.end()) it = frames.emplace(key, MirrorFrame(width, height, bitCount)).first;
    return it->second;
}

CBenchThreads::CBenchThreads(int threads) {
    SetImagingThreads(threads);
    SetPumpPendingMessages({});
    SetPumpInterval(kPumpInterval);
}

CBenchThreads::~CBenchThreads() {
    SetImagingThreads(0);
    SetPumpPendingMessages({});
    SetPumpInterval(kPumpInterval);
}
