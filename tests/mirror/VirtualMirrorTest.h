// Whole tests of a simulated mirror on the virtual stand, run in process the way
// zonalyze-cli simulate runs them (mirror found with the knife withdrawn, both axes on the
// virtual stage's line, the ROC answered with where the stage stands), kept as .lum content.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "ScriptedHost.h"
#include "capture/SimCamera.h"
#include "doc/DocTestSupport.h"
#include "doc/LumetryDoc.h"
#include "doc/test_sequence_stand.h"
#include "sim/MirrorOptics.h"
#include "sim/VirtualStage.h"

struct SVirtualTestPlan {
    int nZones = 20;
    int nSteps = 40;
    bool bMovingSource = true;
    uint64_t nSeed = 1;
};

// The .lum content of the finished test; empty when it did not complete.
inline std::vector<uint8_t> RunVirtualTest(const SMirrorShape& shape, const SVirtualTestPlan& plan = {}) {
    CInScratchDir dir;  // the report goes to the working directory
    CVirtualStage stage;
    if (!dir.Ok() || !stage.IsOpen()) return {};
    RenderConfig config;
    config.mirror = shape;
    config.bMovingSource = plan.bMovingSource;
    config.nSeed = plan.nSeed;
    const CMirrorOptics optics(shape);
    // The steps spread over every zone's null with a margin either side, in whole microsteps.
    const double h0 = 10, H = shape.dDiameter / 2;
    double lo = 1e300, hi = -1e300;
    for (int z = 0; z < plan.nZones; ++z) {
        const double h = (H - h0) * (z + 0.5) / plan.nZones + h0;
        const double n = optics.ZoneNull(h, true, 0);
        lo = std::min(lo, n);
        hi = std::max(hi, n);
    }
    const double margin = std::max(0.25, 0.15 * (hi - lo));
    const double perStep = 1.0 / CVirtualStage::kDefaultStepsPerMm;
    double increment = std::ceil((hi - lo + 2 * margin) / (plan.nSteps - 1) / perStep) * perStep;
    double start = lo - margin;
    if (!plan.bMovingSource) {
        // The fixed source's knife travels twice as far as the normals' intercepts.
        increment = std::ceil(2 * (hi - lo + 2 * margin) / (plan.nSteps - 1) / perStep) * perStep;
        start = lo - margin;
    }
    stage.SetRocPosition(start);
    CScriptedHost host;
    host.port = stage.SlavePath();
    host.rocAnswers.push_back(start);
    CSimCamera camera(stage, config);
    CLumetryDoc doc(host);
    doc.m_nZones = plan.nZones;
    doc.m_nRocSteps = plan.nSteps;
    doc.m_dRocIncrement = increment;
    doc.m_dMirrorRadius = H;
    doc.m_dObstructionRadius = h0;
    doc.m_bMovingSource = plan.bMovingSource;
    doc.AllocateZoneArrays(false);
    camera.SetKnifeWithdrawn(true);
    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) doc.OnNewFrame(camera.GetFrame());
    doc.OnFindMirror();
    camera.SetKnifeWithdrawn(false);
    doc.OnViewOnline();
    doc.m_pStage->SetRocAutomatic(true);
    doc.m_pStage->SetKnifeAutomatic(true);
    doc.OnStartTest();
    camera.FixSourceHere();
    for (int t = 0; t < 500 * plan.nSteps && doc.m_bTestRunning; ++t) doc.OnNewFrame(camera.GetFrame());
    if (doc.m_bTestRunning || !doc.m_bResults || !doc.m_precise.bResults) return {};
    return doc.SerializeToBytes();
}

// The default 150 mm f/8 paraboloid with astigmatism of `waves` (wavefront P-V) at `axisDeg`,
// turned `rotationDeg` on the stand.
inline SMirrorShape AstigmaticMirror(double waves, double axisDeg, double rotationDeg) {
    SMirrorShape s;
    s.astigmatism.dSurfacePvNm = waves * 550 / 2;
    s.astigmatism.dAxisDeg = axisDeg;
    s.dRotationDeg = rotationDeg;
    return s;
}
