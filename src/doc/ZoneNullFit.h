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
};

// roc[s] and diff[s] for the recorded steps in order; a difference that is not a number was
// not measured. The zone's own trend decides kPreciseNullBefore / kPreciseNullBeyond only when
// it points clearly outside the sweep; the document can tell more from the other zones.
SZoneNullFit FitZoneNull(const std::vector<double>& roc, const std::vector<double>& diff);
