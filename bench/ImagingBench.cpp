// The image passes of one tick against a plain copy of the same frame bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchFrames.h"
#include "imaging/IntensityBitmap.h"
#include "imaging/RowBands.h"

namespace {

// The reference: copying the frame's bytes once, as fast as memory allows.
void BM_Memcpy(benchmark::State& state) {
    const CTestFrame& f = FrameFor(state);
    std::vector<uint8_t> copy(f.Size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.Header(), f.Size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}
BENCHMARK(BM_Memcpy)->Apply(FrameSizes);

void BM_SetFromDib(benchmark::State& state) {
    const CTestFrame& f = FrameFor(state);
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.SetFromDib(f.Header()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}
BENCHMARK(BM_SetFromDib)->Apply(FrameSizes);

void BM_AddFrame(benchmark::State& state) {
    const CTestFrame& f = FrameFor(state);
    CIntensityBitmap image;
    image.ResetSums(f.Header());
    for (auto _ : state) {
        // Sums of 765 per frame stay far from overflow for this many frames.
        if (image.m_nFrames == 100000) {
            state.PauseTiming();
            image.ResetSums(f.Header());
            state.ResumeTiming();
        }
        image.AddFrame(f.Header());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}
BENCHMARK(BM_AddFrame)->Apply(FrameSizes);

void BM_RenderLevels(benchmark::State& state) {
    const CTestFrame& f = FrameFor(state);
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    image.ResetSums(f.Header());
    for (int i = 0; i < 5; ++i) image.AddFrame(f.Header());
    for (auto _ : state) {
        image.RenderLevels();
        benchmark::DoNotOptimize(image.PictureBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderLevels)->Apply(FrameSizes24);

// Zeroing an accumulator of the frame's size that is already there, as every sample starts.
void BM_ResetSums(benchmark::State& state) {
    const CTestFrame& f = FrameFor(state);
    CIntensityBitmap image;
    image.ResetSums(f.Header());
    for (auto _ : state) {
        image.ResetSums(f.Header());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ResetSums)->Apply(FrameSizes24);

// The brightness inside the mirror disc (MeasureBrightness).
void BM_DiscMean(benchmark::State& state) {
    const CTestFrame& f = FrameFor(state);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    CIntensityBitmap image;
    image.ResetSums(f.Header());
    for (int i = 0; i < 5; ++i) image.AddFrame(f.Header());
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.DiscMean(w / 2, h / 2, std::min(w, h) * 2 / 5));
    }
}
BENCHMARK(BM_DiscMean)->Apply(FrameSizes24);

// One whole sample as the acquisition cycle takes it: five frames shown and added, the grey
// image rendered and the brightness inside the disc measured.
void FiveFrameSample(benchmark::State& state) {
    const CTestFrame& f = FrameFor(state);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    for (auto _ : state) {
        image.ResetSums(f.Header());
        for (int i = 0; i < 5; ++i) {
            image.SetFromDib(f.Header());
            image.AddFrame(f.Header());
        }
        image.RenderLevels();
        benchmark::DoNotOptimize(image.DiscMean(w / 2, h / 2, std::min(w, h) * 2 / 5));
        benchmark::ClobberMemory();
    }
}

void BM_FiveFrameSample(benchmark::State& state) { FiveFrameSample(state); }
BENCHMARK(BM_FiveFrameSample)->Apply(FrameSizes24)->Unit(benchmark::kMillisecond);

// The same sample with every pass on the calling thread: what the row bands gain (or, on a
// small frame, cost) on this machine.
void BM_FiveFrameSampleOneThread(benchmark::State& state) {
    SetImagingThreads(1);
    FiveFrameSample(state);
    SetImagingThreads(0);
}
BENCHMARK(BM_FiveFrameSampleOneThread)->Apply(FrameSizes24)->Unit(benchmark::kMillisecond);

}  // namespace
