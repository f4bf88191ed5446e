// How long the program goes without calling the message hook (and so without answering its
// window) in the ticks of a sample at a frame size it has not had before: the first tick finds
// the picture and the sums of another size and makes them anew. Each iteration is a fresh
// document that has sampled 640 x 480 frames; its five ticks at the size measured are timed
// from their start, through every call of the hook, to their end.
//
// Counters: stall_ms, the longest such stretch of any tick (median over the iterations, and
// stall_max_ms the largest); first_tick_ms, the same for the first tick alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchFrames.h"
#include "doc/LumetryDoc.h"
#include "imaging/PumpHook.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void TickStall(benchmark::State& state, const SFrameSize size, int threads) {
    CBenchThreads setting(threads);
    const CTestFrame& before = FrameOf(640, 480, 24);
    const CTestFrame& frame = FrameOf(size.width, size.height, 24);
    Clock::time_point last;
    double gap = 0;
    auto mark = [&] {
        const auto now = Clock::now();
        gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    SetPumpPendingMessages(mark);
    std::vector<double> worst, first;
    CDocHost host;
    std::unique_ptr<CLumetryDoc> doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset();
        doc = std::make_unique<CLumetryDoc>(host);
        doc->OnCollectSamples();
        for (int i = 0; i < kFramesPerSample; ++i) doc->OnNewFrame(before.Header());
        doc->OnCollectSamples();
        state.ResumeTiming();
        double sampleWorst = 0;
        for (int i = 0; i < kFramesPerSample; ++i) {
            gap = 0;
            last = Clock::now();
            doc->OnNewFrame(frame.Header());
            mark();
            if (i == 0) first.push_back(gap);
            sampleWorst = std::max(sampleWorst, gap);
        }
        worst.push_back(sampleWorst);
    }
    SetPumpPendingMessages({});
    state.counters["stall_ms"] = Median(worst);
    state.counters["stall_max_ms"] = worst.empty() ? 0 : *std::max_element(worst.begin(), worst.end());
    state.counters["first_tick_ms"] = Median(first);
}

const bool kRegistered = [] {
    for (const SFrameSize& size : kFrameSizes) {
        for (const SThreading& t : kThreadings) {
            benchmark::RegisterBenchmark(
                ("TickStall/" + size.Name() + "/" + t.name).c_str(),
                [size, t](benchmark::State& state) { TickStall(state, size, t.threads); })
                        ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
