// The mirror measurements of the document on an averaged five-frame image.
#include <benchmark/benchmark.h>

#include "BenchFrames.h"
#include "doc/LumetryDoc.h"

namespace {

// The sums restart before the loop, so they hold kFramesPerSample additions of the same frame when
// RenderLevels makes the grey image from them.
void Sample(CLumetryDoc& doc, const CTestFrame& f) {
    doc.m_image.SetFromDib(f.Header());
    doc.m_image.ResetSums(f.Header());
    for (int i = 0; i < kFramesPerSample; ++i) doc.m_image.AddFrame(f.Header());
    doc.m_image.RenderLevels();
}

void BM_FindMirror(benchmark::State& state) {
    CDocHost host;
    CLumetryDoc doc(host);
    Sample(doc, FrameFor(state));
    for (auto _ : state) {
        doc.FindMirror();
        benchmark::DoNotOptimize(doc.m_nRadiusPx);
    }
    state.counters["radius"] = doc.m_nRadiusPx;
}
BENCHMARK(BM_FindMirror)->Apply(FrameSizes24);

void BM_ScanZones(benchmark::State& state) {
    CDocHost host;
    CLumetryDoc doc(host);
    Sample(doc, FrameFor(state));
    // Found once, before the loop, so that the search is not counted in the scan's time.
    doc.FindMirror();
    for (auto _ : state) {
        doc.ScanZones();
        benchmark::DoNotOptimize(doc.m_pZoneDiff.get());
        // Makes the compiler treat the zone results as read, so that it can't drop the writes of a
        // pass.
        benchmark::ClobberMemory();
    }
    state.counters["zones"] = doc.m_nZones;
}
BENCHMARK(BM_ScanZones)->Apply(FrameSizes24);

}  // namespace
