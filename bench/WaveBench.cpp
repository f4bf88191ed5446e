// The wave-optics shadowgram beside the geometric one, on one thread, with a copy of the picture's
// levels as the reference of the same run: a picture after a knife step for the default mirror
// at 640x480 (Wave/..., Geometric/...), how the time grows with the mirror's speed and the grid
// (WaveMirror/<D>/<R>, WaveGrid/<samples a pixel>/<padding>), the transforms' planning
// (FftPlan/...) and the moving air's screens (PhaseScreen, AirSample).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <vector>

#include "sim/FftPlans.h"
#include "sim/GaussianSource.h"
#include "sim/PhaseScreen.h"
#include "sim/ShadowgramRenderer.h"
#include "sim/WaveRenderer.h"

namespace {

// Where a default test stands near the middle of its sweep: the knife 0.3 mm beyond the centre
// of curvature, cutting the mirror to about the target brightness.
SStandState NearTheNull(const RenderConfig& c, double offset = 0.3) {
    SStandState s;
    s.dKnife = c.mirror.dRoc + offset;
    s.dSource = c.bMovingSource ? s.dKnife : c.mirror.dRoc;
    s.dKnifeEdge = 0.01;
    return s;
}

RenderConfig Camera(int width, int height) {
    RenderConfig c;
    c.Resize(width, height);
    return c;
}

// The reference: copying the picture's float levels once.
void BM_WaveReferenceCopy(benchmark::State& state) {
    const RenderConfig c = Camera(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<float> from(static_cast<size_t>(c.nWidth) * c.nHeight, 1.0f), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WaveReferenceCopy)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// A knife step of 1/400 mm before every picture, so each is computed afresh.
template <class Renderer>
void Picture(benchmark::State& state, Renderer& renderer, SStandState s) {
    renderer.MeanLevels(s);  // the samples and the transforms' plans are made once
    for (auto _ : state) {
        s.dKnifeEdge += 0.0025;
        if (s.dKnifeEdge > 0.05) s.dKnifeEdge = -0.05;
        benchmark::DoNotOptimize(renderer.MeanLevels(s).data());
    }
}

void BM_Geometric(benchmark::State& state) {
    const RenderConfig c = Camera(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CShadowgramRenderer renderer(c);
    Picture(state, renderer, NearTheNull(c));
}
BENCHMARK(BM_Geometric)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_Wave(benchmark::State& state) {
    const RenderConfig c = Camera(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CWaveRenderer renderer(c);
    Picture(state, renderer, NearTheNull(c));
    state.counters["samples_per_pixel"] = renderer.Grid().nOversampling;
    state.counters["points"] = renderer.Grid().nPoints;
    state.counters["knife_positions"] = renderer.Grid().nKnifePositions;
}
BENCHMARK(BM_Wave)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Faster mirrors near their null at 640x480: the paraboloid's aberration at the centre of
// curvature steepens the phase (more samples a pixel) and a shorter radius narrows the knife
// plane's samples (more knife positions across the slit).
void BM_WaveMirror(benchmark::State& state) {
    RenderConfig c = Camera(640, 480);
    c.mirror.dDiameter = static_cast<double>(state.range(0));
    c.mirror.dRoc = static_cast<double>(state.range(1));
    CWaveRenderer renderer(c);
    Picture(state, renderer, NearTheNull(c, 0.0));
    state.counters["samples_per_pixel"] = renderer.Grid().nOversampling;
    state.counters["knife_positions"] = renderer.Grid().nKnifePositions;
}
BENCHMARK(BM_WaveMirror)
    ->Args({150, 2400})   // f/8
    ->Args({200, 2400})   // f/6
    ->Args({300, 2400})   // f/4
    ->Args({400, 3200})   // f/4
    ->Args({250, 1500})   // f/3
    ->Unit(benchmark::kMillisecond);

// The default mirror on a grid held finer than it needs: samples a pixel, padding.
void BM_WaveGrid(benchmark::State& state) {
    const RenderConfig c = Camera(640, 480);
    SWaveOptions o;
    o.nMinOversampling = static_cast<int>(state.range(0));
    o.dPadding = static_cast<double>(state.range(1));
    CWaveRenderer renderer(c, o);
    Picture(state, renderer, NearTheNull(c));
    state.counters["points"] = renderer.Grid().nPoints;
    state.counters["knife_positions"] = renderer.Grid().nKnifePositions;
}
BENCHMARK(BM_WaveGrid)
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({4, 2})
    ->Args({1, 3})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond);

// FFTW's planning for one row's transform of the default picture (810 points): by estimate, and
// by measuring candidate algorithms; and each plan's transform.
void BM_FftPlan(benchmark::State& state) {
    const unsigned flags = state.range(0) ? FFTW_MEASURE : FFTW_ESTIMATE;
    const int n = 810;
    fftwf_complex* a = fftwf_alloc_complex(n);
    fftwf_complex* b = fftwf_alloc_complex(n);
    for (auto _ : state) {
        fftwf_plan p = fftwf_plan_dft_1d(n, a, b, FFTW_FORWARD, flags | FFTW_DESTROY_INPUT);
        benchmark::DoNotOptimize(p);
        fftwf_destroy_plan(p);
        // Forget what was learnt, so every plan is made from nothing as in a fresh program.
        state.PauseTiming();
        fftwf_forget_wisdom();
        state.ResumeTiming();
    }
    fftwf_free(a);
    fftwf_free(b);
}
BENCHMARK(BM_FftPlan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FftRun(benchmark::State& state) {
    const unsigned flags = state.range(0) ? FFTW_MEASURE : FFTW_ESTIMATE;
    const int n = 810;
    fftwf_complex* a = fftwf_alloc_complex(n);
    fftwf_complex* b = fftwf_alloc_complex(n);
    fftwf_plan p = fftwf_plan_dft_1d(n, a, b, FFTW_FORWARD, flags);
    for (int i = 0; i < n; ++i) a[i][0] = a[i][1] = static_cast<float>(i % 7);
    for (auto _ : state) {
        fftwf_execute(p);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(p);
    fftwf_free(a);
    fftwf_free(b);
}
BENCHMARK(BM_FftRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A pair of 1024 x 1024 screens (the default mirror's: four mirror widths, 256 samples across
// the mirror), made whenever the mirror has crossed the last pair.
void BM_PhaseScreen(benchmark::State& state) {
    CGaussianSource random(1);
    std::vector<float> a, b;
    for (auto _ : state) {
        MakePhaseScreens(1024, 150.0 / 256, 30.0, CMovingAir::kSubharmonicLevels, random, a, b);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_PhaseScreen)->Unit(benchmark::kMillisecond);

// The default mirror's picture with moving air: the air drifts a frame's worth (30 frames a
// second at 50 mm/s) before every picture.
void BM_WaveWithAir(benchmark::State& state) {
    const RenderConfig c = Camera(640, 480);
    SAirOptions o;
    o.dR0 = 30;
    CMovingAir air(o, c.mirror.dDiameter);
    CWaveRenderer renderer(c);
    renderer.SetAir(&air);
    const SStandState s = NearTheNull(c);
    double t = 0;
    renderer.MeanLevels(s);
    for (auto _ : state) {
        t += 1.0 / 30;
        air.SetTime(t);
        benchmark::DoNotOptimize(renderer.MeanLevels(s).data());
    }
    state.counters["samples_per_pixel"] = renderer.Grid().nOversampling;
}
BENCHMARK(BM_WaveWithAir)->Unit(benchmark::kMillisecond);

}  // namespace
