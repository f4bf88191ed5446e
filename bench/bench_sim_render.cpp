// The virtual camera's frame against the document's own pass over the same frame: a 20 ms
// tick of the desktop program's simulation has to hold both.
#include <benchmark/benchmark.h>

#include "capture/SimCamera.h"
#include "imaging/IntensityBitmap.h"

namespace {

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

// A fresh exposure with the axes at rest: noise on the cached noise-free picture.
void BM_SimFrameAtRest(benchmark::State& state) {
    CVirtualStage stage;
    stage.SetRocPosition(2400.3);
    CSimCamera camera(stage);
    for (auto _ : state) benchmark::DoNotOptimize(camera.GetFrame());
}
BENCHMARK(BM_SimFrameAtRest)->Unit(benchmark::kMicrosecond);

// A frame after a move: the shadowgram traced again for every lit pixel.
void BM_SimFrameAfterMove(benchmark::State& state) {
    CVirtualStage stage;
    stage.SetRocPosition(2400.3);
    CSimCamera camera(stage);
    double knife = 0;
    for (auto _ : state) {
        knife += 1e-4;
        stage.SetKnifePosition(knife);
        benchmark::DoNotOptimize(camera.GetFrame());
    }
}
BENCHMARK(BM_SimFrameAfterMove)->Unit(benchmark::kMicrosecond);

}  // namespace
