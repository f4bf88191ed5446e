// The image passes of a tick and the mirror measurements against a plain copy of the same frame
// bytes in the same run: <Pass>/<W>x<H>/one-thread and <Pass>/<W>x<H>/pool beside
// Memcpy/<W>x<H>, 24-bit frames as the cameras deliver them (the 32-bit layout as <Pass>32).
// Read the wall time ("Time", real_time): the pool's helpers work while the calling thread waits.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "doc/LumetryDoc.h"
#include "imaging/IntensityBitmap.h"
#include "imaging/RowBands.h"

namespace {

using PassBody = std::function<void(benchmark::State&, const CTestFrame&)>;

// The reference: copying the frame's bytes once, as fast as memory allows.
void Memcpy(benchmark::State& state, const CTestFrame& f) {
    std::vector<uint8_t> copy(f.Size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.Header(), f.Size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}

// Showing the frame: the picture refilled, as every online tick does.
void SetFromDib(benchmark::State& state, const CTestFrame& f) {
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.SetFromDib(f.Header()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}

void AddFrame(benchmark::State& state, const CTestFrame& f) {
    CIntensityBitmap image;
    image.AddFrame(f.Header());
    for (auto _ : state) {
        // Sums of 765 per frame stay far from overflow for this many frames.
        if (image.m_nFrames == 100000) {
            state.PauseTiming();
            image.ResetSums(f.Header());
            image.AddFrame(f.Header());
            state.ResumeTiming();
        }
        image.AddFrame(f.Header());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}

void Accumulate(CIntensityBitmap& image, const CTestFrame& f) {
    image.SetFromDib(f.Header());
    image.ResetSums(f.Header());
    for (int i = 0; i < kFramesPerSample; ++i) image.AddFrame(f.Header());
}

void RenderLevels(benchmark::State& state, const CTestFrame& f) {
    CIntensityBitmap image;
    Accumulate(image, f);
    for (auto _ : state) {
        image.RenderLevels();
        benchmark::DoNotOptimize(image.PictureRows().Storage());
        benchmark::ClobberMemory();
    }
}

// One whole sample as the acquisition cycle takes it: five frames shown and added, the grey
// image rendered and the brightness inside the disc measured.
void Sample(benchmark::State& state, const CTestFrame& f) {
    const int w = f.Header()->biWidth, h = f.Header()->biHeight;
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    for (auto _ : state) {
        image.ResetSums(f.Header());
        for (int i = 0; i < kFramesPerSample; ++i) image.ShowAndAddFrame(f.Header());
        image.RenderLevels();
        benchmark::DoNotOptimize(image.DiscMean(w / 2, h / 2, std::min(w, h) * 2 / 5));
        benchmark::ClobberMemory();
    }
}

void FindMirror(benchmark::State& state, const CTestFrame& f) {
    CDocHost host;
    CLumetryDoc doc(host);
    Accumulate(doc.m_image, f);
    doc.m_image.RenderLevels();
    for (auto _ : state) {
        doc.FindMirror();
        benchmark::DoNotOptimize(doc.m_nRadiusPx);
    }
    state.counters["radius"] = doc.m_nRadiusPx;
}

void ScanZones(benchmark::State& state, const CTestFrame& f) {
    CDocHost host;
    CLumetryDoc doc(host);
    Accumulate(doc.m_image, f);
    doc.m_image.RenderLevels();
    doc.FindMirror();
    for (auto _ : state) {
        doc.ScanZones();
        benchmark::DoNotOptimize(doc.m_pZoneDiff.get());
        benchmark::ClobberMemory();
    }
    state.counters["zones"] = doc.m_nZones;
}

void Register(const std::string& name, int width, int height, int bitCount, int threads,
              const PassBody& body, benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& state) {
                                     CBenchThreads setting(threads);
                                     body(state, FrameOf(width, height, bitCount));
                                 })
        ->Unit(unit);
}

const bool kRegistered = [] {
    struct SPass {
        const char* name;
        PassBody body;
        int bitCount;
        benchmark::TimeUnit unit;
    };
    const SPass passes[] = {
        {"SetFromDib", SetFromDib, 24, benchmark::kMicrosecond},
        {"AddFrame", AddFrame, 24, benchmark::kMicrosecond},
        {"RenderLevels", RenderLevels, 24, benchmark::kMicrosecond},
        {"FindMirror", FindMirror, 24, benchmark::kMicrosecond},
        {"ScanZones", ScanZones, 24, benchmark::kMicrosecond},
        {"Sample", Sample, 24, benchmark::kMillisecond},
        {"SetFromDib32", SetFromDib, 32, benchmark::kMicrosecond},
        {"AddFrame32", AddFrame, 32, benchmark::kMicrosecond},
    };
    for (const SFrameSize& size : kFrameSizes) {
        Register("Memcpy/" + size.Name(), size.width, size.height, 24, 0, Memcpy,
                 benchmark::kMicrosecond);
        Register("Memcpy32/" + size.Name(), size.width, size.height, 32, 0, Memcpy,
                 benchmark::kMicrosecond);
        for (const SPass& pass : passes) {
            for (const SThreading& t : kThreadings) {
                Register(std::string(pass.name) + "/" + size.Name() + "/" + t.name, size.width,
                         size.height, pass.bitCount, t.threads, pass.body, pass.unit);
            }
        }
    }
    return true;
}();

}  // namespace
