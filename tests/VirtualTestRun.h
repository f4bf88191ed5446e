// One whole automatic test on the real document and sequence, seen by the virtual camera, on
// whatever moves the stand (the virtual stepper controller, a virtual G-code board, an INDI
// focuser): the steps a user takes, the ROC input answered with where the stand really is.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/SimCamera.h"
#include "doc/DocHost.h"
#include "doc/LumetryDoc.h"
#include "sim/MirrorOptics.h"

class CVirtualRunHost : public CDocHost {
public:
    CVirtualRunHost(std::string port, const CVirtualStand& stand)
        : m_port(std::move(port)), m_stand(stand) {}
    std::string ComPort() const override { return m_port; }
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    void OnTestStopped(const std::string& reason) override { stopped = reason; }
    void OnTestCompleted(const std::string&, const std::string& message) override {
        completed = message;
    }
    bool EditRoc(double* roc) override {
        *roc = m_stand.RocPosition();
        return true;
    }
    std::vector<std::string> messages;
    std::optional<std::string> stopped;
    std::optional<std::string> completed;

private:
    std::string m_port;
    const CVirtualStand& m_stand;
};

struct SVirtualRun {
    int nZones = 6;
    int nSteps = 14;
    int nWidth = 320;
    int nHeight = 240;
    // Called before the axes turn automatic: hand the stage controller its drivers here.
    std::function<void(CLumetryDoc&)> setUpAxes;
    // Called after every tick with its number, e.g. to kill a server mid-test.
    std::function<void(int)> afterTick;
    int nTickLimit = 4000;
};

struct SVirtualRunResult {
    bool bAxesReady = false;
    std::string strAxesError;
    int nTicks = 0;
    std::vector<double> exactNulls;  // each zone's null, moving-source tester
};

// The picture at a smaller size, the mirror filling it as it fills the default one.
inline RenderConfig SmallCamera(int width, int height) {
    RenderConfig c;
    c.Resize(width, height);
    return c;
}

// The sweep's start and increment that cover the zones' nulls of the default mirror with a
// margin either side (moving source).
inline std::pair<double, double> CoveringSweep(const CLumetryDoc& doc, int steps,
                                               std::vector<double>* nulls) {
    const CMirrorOptics optics{SMirrorShape()};
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < doc.m_nZones; ++i) {
        const double h = ((doc.m_dMirrorRadius - doc.m_dObstructionRadius) * (i + 0.5)) /
                             doc.m_nZones + doc.m_dObstructionRadius;
        const double n = optics.MovingSourceNull(h);
        if (nulls) nulls->push_back(n);
        lo = std::min(lo, n);
        hi = std::max(hi, n);
    }
    const double margin = std::max(0.25, 0.15 * (hi - lo));
    // Whole 0.0005 mm: a focuser of 2000 steps a mm and a G-code line both carry it exactly.
    const double inc = std::ceil((hi - lo + 2 * margin) / (steps - 1) / 0.0005) * 0.0005;
    return {lo - margin, inc};
}

// Sets the document up, finds the mirror, makes both axes automatic and runs the test to its
// end (or the tick limit). The stand must already stand at the sweep's start.
inline SVirtualRunResult RunVirtualTest(CLumetryDoc& doc, CSimCamera& camera,
                                        const SVirtualRun& run) {
    SVirtualRunResult r;
    auto tick = [&] { doc.OnNewFrame(camera.GetFrame()); };
    camera.SetKnifeWithdrawn(true);
    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) tick();
    doc.OnFindMirror();
    camera.SetKnifeWithdrawn(false);
    doc.OnViewOnline();
    if (run.setUpAxes) run.setUpAxes(doc);
    r.bAxesReady = doc.m_pStage->SetRocAutomatic(true);
    if (r.bAxesReady) r.bAxesReady = doc.m_pStage->SetKnifeAutomatic(true);
    if (!r.bAxesReady) {
        r.strAxesError = doc.m_pStage->LastError();
        return r;
    }
    doc.OnStartTest();
    while (doc.m_bTestRunning && r.nTicks < run.nTickLimit) {
        tick();
        ++r.nTicks;
        if (run.afterTick) run.afterTick(r.nTicks);
        // A device still moving: the tick did nothing but look; give it the time a real tick
        // would, in small measure.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return r;
}

// Sets the test's zones and sweep on a fresh document; returns the sweep's start.
inline double PrepareVirtualTest(CLumetryDoc& doc, const SVirtualRun& run,
                                 std::vector<double>* nulls) {
    doc.m_nZones = run.nZones;
    doc.m_nRocSteps = run.nSteps;
    doc.m_dMirrorRadius = SMirrorShape().dDiameter / 2;
    doc.m_dObstructionRadius = 10.0;
    doc.m_bMovingSource = true;
    const auto [start, inc] = CoveringSweep(doc, run.nSteps, nulls);
    doc.m_dRocIncrement = inc;
    doc.AllocateZoneArrays(false);
    return start;
}
