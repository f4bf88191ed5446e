// Several tests of the same mirror made one: each run's own reference removed, the readings
// averaged per zone, and the scatter between the runs as the zones' standard errors.
#pragma once

#include <string>
#include <vector>

#include "ReductionInput.h"
#include "ReductionResult.h"

struct SZoneSpread {
    int nRuns = 0;          // runs in which the zone nulled
    double dMean = 0.0;     // mm, mean normal intercept with the runs' references removed
    double dScatter = 0.0;  // mm, standard deviation between the runs (0 with fewer than two)
};

struct SRunAverage {
    bool bOk = false;
    std::string strError;
    int nRuns = 0;
    // The averaged test, as normal intercepts at the first run's radii; every zone that
    // nulled in any run carries the standard error of its mean: the scatter between the
    // runs over sqrt(runs), or the runs' own standard errors combined, whichever is larger.
    SReductionInput input;
    std::vector<SZoneSpread> zones;
    // mm: the runs' own references (the zero each run's readings were taken about) averaged,
    // and the standard error of that mean, the scatter between them over sqrt(runs). The zones'
    // standard errors leave it out, since each run's reference is removed before the readings
    // are averaged.
    double dReference = 0.0;
    double dReferenceSigma = 0.0;
};

// The runs must describe one mirror: the same diameter, obstruction and number of zones, the
// zones at nearly the same radii (within a quarter of their spacing; a run's readings are
// moved to the common radii along its own readings), and fixed-source readings with their
// source known or left to the first-order rule alike. The settings (target, wavelength,
// radius of curvature ...) are the first run's. Fixed-source readings are traced to normal
// intercepts first, so the runs may differ in where their source stood. Two runs with the same
// readings in every zone are one test given twice, and refused.
SRunAverage AverageRuns(const std::vector<SReductionInput>& runs);

// The averaged runs reduced (average.input as it stands, its draws and seed included): the
// radius of curvature, when the readings measure it, carries the scatter of the runs' own
// references in its σ beside what the averaged readings give.
SReductionResult ReduceAveragedRuns(const SRunAverage& average);
