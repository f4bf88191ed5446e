// The zonal reduction: from a test's zone readings to the surface error against the best-fit
// target conic, its P-V, RMS and Strehl ratio, the best-fit conic and radius of curvature,
// the Couder and Millies-Lacroix criteria, and with standard errors on the readings the σ of
// those figures by a seeded Monte Carlo.
//
// Fast enough to rerun on every change of a setting: a 40-zone test with 500 draws takes
// milliseconds. Never throws; a bad input comes back as a result with bOk false and the reason.
#pragma once

#include "ReductionInput.h"
#include "ReductionResult.h"

SReductionResult ReduceZones(const SReductionInput& input);
