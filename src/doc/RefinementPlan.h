// Where a test goes back after its sweep: the ROC ranges (on the readings' scale) of the zones
// the sweep left without a null, with a flat null, with too few steps on the straight part of
// their difference, or with a standard error above the target, revisited with finer steps
// within a step budget. A zone whose null lies beyond an end of the sweep is followed past
// that end, round after round while the budget lasts.
#pragma once

#include <vector>

#include "PreciseReadings.h"

struct SRefinementInput {
    std::vector<SPreciseZone> zones;  // the readings of the sweep
    std::vector<int> points;          // steps each zone's null was fitted to (0: none)
    std::vector<double> sweep;        // mm, the readings of the sweep's steps, in order
    // mm, readings already measured (the sweep's and earlier rounds'): nothing is planned
    // within half a step of one.
    std::vector<double> done;
    double dSigmaTarget = 0.005;      // mm, a standard error above this is revisited
    int nPointsWanted = 6;            // steps wanted across a revisited range
    int nBudget = 60;                 // steps the refinement may take at most
};

struct SRefinementPlan {
    std::vector<double> readings;  // mm, on the readings' scale, increasing
    std::vector<int> zones;        // the zones revisited
    int nLeftOut = 0;              // zones that needed it but did not fit the budget
};

SRefinementPlan PlanRefinement(const SRefinementInput& in);
