// Everything the notebook shows of a mirror at once: each test reduced, the astigmatism from
// the tests at different orientations, and the surface in two dimensions.
#pragma once

#include <string>
#include <vector>

#include "Astigmatism.h"
#include "MirrorReduction.h"
#include "SurfaceMap.h"

struct SMirrorAnalysis {
    std::vector<STestReduction> tests;  // every test of the notebook, in order
    // The tests the comparisons use: reduced, not excluded, with a measured radius.
    std::vector<int> used;
    SAstigmatismFit astigmatism;
    // The symmetric surface the used tests share: their profiles averaged (each against its
    // own best-fit target, so their radii's differences drop out).
    std::vector<SProfileSample> symmetric;
    CSurfaceModel surface;
};

SMirrorAnalysis AnalyseMirror(const SMirrorNotebook& notebook, const std::string& mirrorDir,
                              const SMirrorReduceOptions& options);
// The verdict on the latest test that is used, in words, with the astigmatism of the turned
// tests and that test's halves; empty without one.
std::string MirrorVerdict(const SMirrorAnalysis& analysis);
// The used test's reduction, or null.
const STestReduction* FindReduction(const SMirrorAnalysis& analysis, int id);
