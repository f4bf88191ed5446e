// Where one zone's right-minus-left difference crosses zero over the recorded steps: a least-
// squares line through the steps around the sign change that lie in the difference's linear
// range, and the standard error of its zero from the residuals.
#pragma once

#include <vector>

#include "PreciseReadings.h"

struct SZoneNullFit {
    SPreciseZone zone;   // the reading, or kPreciseNoNull
    double dSlope = 0.0;  // difference per mm at the null; with no null, of all the steps
    int nPoints = 0;      // steps the line was fitted to
    // What the systematic part of the error is estimated from (see ZoneNullSigma): the noise
    // part of the line's error (mm), how far its zero moved when the last step joined the
    // window (mm), and the step near the null (mm).
    double dNoiseSigma = 0.0;
    double dWindowShift = 0.0;
    // mm, how far the zero of a parabola through the same steps lies from the line's (five
    // steps or more; 0 otherwise).
    double dCurvatureShift = 0.0;
    double dStep = 0.0;
};

// roc[s] and diff[s] for the recorded steps in order; a difference that is not a number was
// not measured. The zone's own trend decides kPreciseNullBefore / kPreciseNullBeyond only when
// it points clearly outside the sweep; the document can tell more from the other zones.
SZoneNullFit FitZoneNull(const std::vector<double>& roc, const std::vector<double>& diff);
