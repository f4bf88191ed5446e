// How long the program goes without calling the message hook (and so without answering its
// window) in the ticks of a sample at a frame size it has not had before: the first tick finds
// the picture and the sums of another size and makes them anew, on memory the system has not
// backed yet. Each iteration is a fresh document that has sampled 640 x 480 frames; its five
// ticks at the size measured are timed from their start, through every call of the hook, to
// their end.
//
// Every iteration takes another size (a few rows fewer than the last), so no buffer can be one
// of the same size the last iteration left, and the C library is told to map every block of
// 128 KiB and more afresh and to give it back when freed, so none is memory an earlier
// iteration touched (the image buffers of 2 MiB and up are mapped afresh anyway).
//
// Counters: stall_ms, the longest such stretch over all the iterations; stall_median_ms, the
// median over the iterations of each one's longest; first_tick_ms, the median of the first
// tick's longest stretch.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchFrames.h"
#include "doc/LumetryDoc.h"
#include "imaging/PumpHook.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIterations = 12;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void TickStall(benchmark::State& state, const SFrameSize size, int threads) {
    CBenchThreads setting(threads);
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    const CTestFrame& before = FrameOf(640, 480, 24);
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
    std::unique_ptr<CTestFrame> frame;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset();
        frame.reset();
        frame = std::make_unique<CTestFrame>(
            MirrorFrame(size.width, size.height - 2 * iteration++, 24));
        doc = std::make_unique<CLumetryDoc>(host);
        doc->OnCollectSamples();
        for (int i = 0; i < kFramesPerSample; ++i) doc->OnNewFrame(before.Header());
        doc->OnCollectSamples();
        state.ResumeTiming();
        double sampleWorst = 0;
        for (int i = 0; i < kFramesPerSample; ++i) {
            gap = 0;
            last = Clock::now();
            doc->OnNewFrame(frame->Header());
            mark();
            if (i == 0) first.push_back(gap);
            sampleWorst = std::max(sampleWorst, gap);
        }
        worst.push_back(sampleWorst);
    }
    SetPumpPendingMessages({});
    doc.reset();
    state.counters["stall_ms"] = worst.empty() ? 0 : *std::max_element(worst.begin(), worst.end());
    state.counters["stall_median_ms"] = Median(worst);
    state.counters["first_tick_ms"] = Median(first);
}

const bool kRegistered = [] {
    for (const SFrameSize& size : kFrameSizes) {
        for (const SThreading& t : kThreadings) {
            benchmark::RegisterBenchmark(
                ("TickStall/" + size.Name() + "/" + t.name).c_str(),
                [size, t](benchmark::State& state) { TickStall(state, size, t.threads); })
                ->Iterations(kIterations)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
