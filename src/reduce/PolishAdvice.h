// Where to polish next: per zone how high or low the surface stands against the best-fit
// target, the glass to take off to reach the target with the least removal, and how far the
// figure has come towards the target conic.
#pragma once

#include <vector>

#include "ReductionInput.h"
#include "ReductionResult.h"

struct SPolishZone {
    double dRadius = 0.0;     // mm
    bool bHasNull = true;     // false: no reading, nothing known here
    double dHeightNm = 0.0;   // against the best-fit target: positive high, negative low
    double dRemoveNm = 0.0;   // glass to take off here, >= 0
};

struct SPolishAdvice {
    bool bOk = false;
    std::vector<SPolishZone> zones;
    // Across the mirror, obstruction to rim: the glass to remove (nm) at the profile's radii.
    std::vector<double> radius;
    std::vector<double> removeNm;
    double dMostRemoveNm = 0.0;  // the deepest cut
    double dMostRemoveAt = 0.0;  // mm, where
    // Percentage of correction: the best-fit conic over the target's (100 % reached; below
    // undercorrected, above overcorrected). NaN for a spherical target, which has nothing to
    // correct.
    double dCorrectionPercent = 0.0;
};

// The least removal: the target may stand at any depth and with any radius of curvature (a
// + b h² is free), and glass can only be taken off, so the target surface is the highest
// a + b h² that stays below the surface everywhere with the least volume removed: the lower
// convex hull of the surface over h², its tangent at the area's middle.
SPolishAdvice AdvisePolishing(const SReductionInput& input, const SReductionResult& result);
