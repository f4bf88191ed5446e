// The virtual camera's frame against the document's own pass over the same frame: a tick of the
// desktop program's simulation has to hold both. SimFrame/<W>x<H>/<threading> is a fresh
// exposure with the axes at rest (noise on the cached noise-free picture), SimFrameAfterMove the
// same after a move (the shadowgram traced again for every lit pixel first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "BenchFrames.h"
#include "capture/SimCamera.h"
#include "imaging/IntensityBitmap.h"

namespace {

RenderConfig ConfigOf(const SFrameSize& size) {
    RenderConfig config;
    const double sx = size.width / 640.0, sy = size.height / 480.0;
    config.nWidth = size.width;
    config.nHeight = size.height;
    config.dCenterX *= sx;
    config.dCenterY *= sy;
    config.dRadiusPx *= std::min(sx, sy);
    return config;
}

// The reference: adding one 640 x 480 frame into the accumulator, as every sampling tick does.
void BM_SimReferenceAddFrame(benchmark::State& state) {
    CVirtualStage stage;
    stage.SetRocPosition(2400.3);
    CSimCamera camera(stage);
    const BITMAPINFOHEADER* frame = camera.GetFrame();
    CIntensityBitmap image;
    image.ResetSums(frame);
    for (auto _ : state) {
        image.AddFrame(frame);
        if (image.m_nFrames >= 5) image.ResetSums(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SimReferenceAddFrame)->Unit(benchmark::kMicrosecond);

void SimFrame(benchmark::State& state, const SFrameSize& size, int threads, bool move) {
    CBenchThreads setting(threads);
    CVirtualStage stage;
    stage.SetRocPosition(2400.3);
    CSimCamera camera(stage, ConfigOf(size));
    double knife = 0;
    for (auto _ : state) {
        if (move) {
            knife += 1e-4;
            stage.SetKnifePosition(knife);
        }
        benchmark::DoNotOptimize(camera.GetFrame());
    }
}

const bool kRegistered = [] {
    for (const SFrameSize& size : kFrameSizes) {
        for (const SThreading& t : kThreadings) {
            for (bool move : {false, true}) {
                benchmark::RegisterBenchmark(
                    (std::string(move ? "SimFrameAfterMove/" : "SimFrame/") + size.Name() + "/" +
                     t.name)
                        .c_str(),
                    [size, t, move](benchmark::State& state) {
                        SimFrame(state, size, t.threads, move);
                    })
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return true;
}();

}  // namespace
