// Reductions of exact readings for the format tests, and small helpers to build files.
#pragma once

#include <string>
#include <vector>

#include "reduce/ReduceTestSupport.h"
#include "reduce/ZonalReduction.h"

// The reduction of a mirror read exactly on a moving-source tester, 40 zones, against the
// target conic, its profile finely sampled.
inline SReductionResult ExactReduction(const SMirrorShape& shape, double targetConic,
                                       double obstruction, SReductionInput* input,
                                       int zones = 40) {
    SReductionInput in = ExactInput(shape, zones, obstruction, EExactTester::kMoving, shape.dRoc);
    in.dTargetConic = targetConic;
    in.nProfileSamples = 2001;
    if (input) *input = in;
    return ReduceZones(in);
}
