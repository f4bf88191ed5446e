// One pass of the zonal reduction over one set of readings, and the model of the input it
// works on: what the Monte Carlo repeats for every draw. Internal to the reduction.
#pragma once

#include <optional>
#include <vector>

#include "ReductionInput.h"
#include "SurfaceProfile.h"

// Everything about the input that stays the same while the readings vary: the zones used,
// the target at their radii, the tester's geometry and the aperture.
struct SReductionModel {
    EReadingKind eKind;
    std::optional<double> source;  // on the readings' scale
    bool bAbsolute = false;        // the readings are distances from the mirror
    double dRoc, dTargetConic, dLambda, h0, H;
    std::vector<size_t> used;              // indices of the input zones that nulled
    std::vector<double> rho, sag, target;  // target sag and -K z at every zone used
    std::optional<CSurfaceProfile> profile;
    std::vector<double> pointSag;  // the target's sag at every aperture point
};

// What one pass of the reduction makes of one set of readings.
struct SReductionPass {
    std::vector<double> n;         // normal intercepts of the zones used, on the readings' scale
    double dCentre = 0.0;          // normal intercept at the centre, from the readings' own conic
    double dReference = 0.0;       // normal intercept of the best-fit target conic's centre
    std::vector<double> fit;       // coefficients of the removed a + b (h/H)^2
    std::vector<double> residual;  // surface error at the aperture points, mm
    double dPvWaves = 0.0, dRmsWaves = 0.0, dStrehl = 0.0, dStrehlMarechal = 0.0;
    double dConic = 0.0;
    double dConicSigma = 0.0;  // from the zones' scatter about their conic
};

SReductionModel BuildReductionModel(const SReductionInput& in, double roc, bool absolute);
// The readings of the zones used, in the model's order.
std::vector<double> UsedZoneReadings(const SReductionInput& in, const SReductionModel& m);

// What the target conic reads at h with its centre's normal at `reference`, in the readings'
// own kind; `centre` places an unknown fixed source.
double TargetReading(const SReductionModel& m, double reference, double centre, double h);

// Normal intercepts, slope errors, the profile against the best-fit target conic and the
// figures for the readings r of the zones used. sigmaN, when given, weights the zones.
SReductionPass ReductionPass(const SReductionModel& m, const std::vector<double>& r,
                             CSurfaceProfile& profile, const std::vector<double>* sigmaN);
