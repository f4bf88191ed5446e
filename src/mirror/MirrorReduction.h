// The tests of a mirror reduced for comparison: each test on its own with the mirror's
// settings, the difference between two tests' surfaces, and the average of chosen tests made
// at one orientation through the reduction's run averaging.
#pragma once

#include <string>
#include <vector>

#include "MirrorNotebook.h"
#include "TestContent.h"
#include "reduce/HalfReadings.h"
#include "reduce/ReductionInput.h"
#include "reduce/ReductionResult.h"
#include "reduce/RunAverage.h"

struct SMirrorReduceOptions {
    int nMonteCarlo = 500;
    uint64_t nSeed = 1;
    int nProfileSamples = 201;
};

struct STestReduction {
    int nId = 0;
    double dOrientationDeg = 0.0;
    std::string strDate;
    bool bOk = false;
    std::string strError;  // why not: its content (missing, changed) or its readings
    EContentState eContent = EContentState::kOk;
    SReductionInput input;
    SReductionResult result;
    // The two halves of the zones reduced apart, when the test holds them.
    SHalvesResult halves;
};

// One test, its readings reduced with the mirror's target conic and wavelength. A test of
// another mirror (its diameter more than 0.5 mm off) is not reduced.
STestReduction ReduceMirrorTest(const SMirrorInfo& mirror, const SMirrorTest& test,
                                const std::string& mirrorDir, const SMirrorReduceOptions& options);
// Every test of the notebook, in order, excluded ones too (each says so through the notebook).
std::vector<STestReduction> ReduceMirrorTests(const SMirrorNotebook& notebook,
                                              const std::string& mirrorDir,
                                              const SMirrorReduceOptions& options);

// Whether a test's content is one of this mirror's tests: nothing, or why not.
std::optional<std::string> CheckTestOfMirror(const SMirrorInfo& mirror, const std::vector<uint8_t>& lum);

// The later surface minus the earlier, nm, at the earlier's profile radii: what the polishing
// between them did (each surface against its own best-fit target conic), between the innermost
// and the outermost radius both tests have a zone with a null at: none when they share none.
struct SProfileDifference {
    std::vector<double> radius;  // mm
    std::vector<double> nm;
};
SProfileDifference DifferenceOfTests(const SReductionResult& earlier, const SReductionResult& later);

// Chosen tests at one orientation made one: each run's reference removed, the readings
// averaged per zone with the scatter between the runs as their standard errors, reduced again.
struct STestAverage {
    bool bOk = false;
    std::string strError;
    std::vector<int> ids;
    double dOrientationDeg = 0.0;
    SRunAverage average;
    SReductionResult result;
};
// Orientations count as one within half a degree (and 180 degrees apart, the same diameter).
STestAverage AverageTests(const std::vector<const STestReduction*>& tests, const SMirrorReduceOptions& options);
// The same orientation of the mirror on the stand: within half a degree, modulo 360.
bool SameOrientation(double a, double b);
