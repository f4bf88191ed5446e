// A whole automatic test on the virtual test stand, the default mirror (150 mm f/8 paraboloid,
// 40 zones) in the classic sweep of 100 ROC steps 0.05 mm apart (`zonalyze-cli simulate
// --classic-sweep`; its default planned sweep takes about a third of the ticks): the real
// document and sequence, the simulated camera, the virtual controller on a pseudo-terminal. SimulatedTest/<W>x<H> runs
// it with a camera of that size, the mirror's centre and radius in the picture scaled with it.
//
// A real test takes one tick a second, so x_real_time (ticks per wall second of the whole test,
// the renderer's set-up included) is how many times faster than real time the stand runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "capture/SimCamera.h"
#include "doc/LumetryDoc.h"
#include "sim/VirtualStage.h"

namespace {

// The user at the keyboard: the serial port is the virtual stage's, the ROC input is answered
// with where the stage really stands, and a message box is remembered.
class CBenchHost : public CDocHost {
public:
    explicit CBenchHost(const CVirtualStage& stage) : m_stage(stage) {}
    std::string ComPort() const override { return m_stage.SlavePath(); }
    void MessageBox(const std::string&) override { ++m_nMessages; }
    bool EditRoc(double* roc) override {
        *roc = m_stage.RocPosition();
        return true;
    }
    int Messages() const { return m_nMessages; }

private:
    const CVirtualStage& m_stage;
    int m_nMessages = 0;
};

struct SRun {
    int64_t ticks = 0;
    double seconds = 0;
    bool completed = false;
};

SRun RunTest(int width, int height) {
    using Clock = std::chrono::steady_clock;
    SRun run;
    CVirtualStage stage;
    if (!stage.IsOpen()) return run;
    RenderConfig config;
    const double sx = width / 640.0, sy = height / 480.0;
    config.nWidth = width;
    config.nHeight = height;
    config.dCenterX *= sx;
    config.dCenterY *= sy;
    config.dRadiusPx *= std::min(sx, sy);
    stage.SetRocPosition(config.mirror.dRoc - 0.5);
    stage.SetKnifePosition(0.0);

    const auto began = Clock::now();
    CSimCamera camera(stage, config);
    CBenchHost host(stage);
    CLumetryDoc doc(host);
    doc.m_nZones = 40;
    doc.m_nRocSteps = 100;
    doc.m_dRocIncrement = 0.05;
    doc.m_dMirrorRadius = config.mirror.dDiameter / 2;
    doc.m_dObstructionRadius = 10.0;
    doc.m_bMovingSource = true;
    doc.AllocateZoneArrays(false);
    auto tick = [&] {
        doc.OnNewFrame(camera.GetFrame());
        ++run.ticks;
    };
    camera.SetKnifeWithdrawn(true);
    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) tick();
    doc.OnFindMirror();
    camera.SetKnifeWithdrawn(false);
    doc.OnViewOnline();
    doc.m_pStage->SetRocAutomatic(true);
    doc.m_pStage->SetKnifeAutomatic(true);
    stage.Poll();
    doc.OnStartTest();
    camera.FixSourceHere();
    const int64_t limit = 1000 + int64_t{doc.m_nRocSteps} * 500;
    while (doc.m_bTestRunning && run.ticks < limit && host.Messages() == 0) tick();
    run.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    run.completed = !doc.m_bTestRunning && doc.m_bResults;
    return run;
}

// The test writes its report into the working directory: a directory of its own for the run.
class CScratchDir {
public:
    CScratchDir() {
        char name[] = "/tmp/zonalyze-bench-XXXXXX";
        if (::getcwd(m_old, sizeof m_old) && ::mkdtemp(name)) {
            m_path = name;
            if (::chdir(name) != 0) m_path.clear();
        }
    }
    ~CScratchDir() {
        if (m_path.empty()) return;
        if (::chdir(m_old) != 0) return;
        std::filesystem::remove_all(m_path);
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;
    bool Ok() const { return !m_path.empty(); }

private:
    char m_old[4096] = {};
    std::string m_path;
};

void SimulatedTest(benchmark::State& state, SFrameSize size) {
    CBenchThreads setting(0);
    CScratchDir scratch;
    if (!scratch.Ok()) {
        state.SkipWithError("no scratch directory for the report");
        return;
    }
    std::vector<SRun> runs;
    for (auto _ : state) {
        runs.push_back(RunTest(size.width, size.height));
        if (!runs.back().completed) {
            state.SkipWithError("the simulated test did not complete");
            return;
        }
    }
    std::sort(runs.begin(), runs.end(),
              [](const SRun& a, const SRun& b) { return a.seconds < b.seconds; });
    const SRun& median = runs[runs.size() / 2];
    state.counters["ticks"] = static_cast<double>(median.ticks);
    state.counters["test_s"] = median.seconds;
    state.counters["x_real_time"] = median.ticks / median.seconds;
}

const bool kRegistered = [] {
    for (const SFrameSize& size : kFrameSizes) {
        benchmark::RegisterBenchmark(("SimulatedTest/" + size.Name()).c_str(),
                                     [size](benchmark::State& state) { SimulatedTest(state, size); })
                ->Unit(benchmark::kSecond);
    }
    return true;
}();

}  // namespace
