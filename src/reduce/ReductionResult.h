// What a zonal reduction finds: a row per zone, the surface error sampled across the mirror,
// the summary figures of the verdict and, with standard errors on the readings, their σ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SZoneResult {
    double dRadius = 0.0;   // mm
    double dReading = 0.0;  // mm, as given
    double dSigma = 0.0;    // mm, standard error of the reading; 0 when not known
    bool bHasNull = true;   // false: no reading; the figures below that need one are NaN
    uint32_t nFlags = 0;    // the precise reading's flags, as the input gave them
    // mm, the normal intercept the reading stands for, on the readings' scale: the reading
    // itself unless it came from a fixed-source tester.
    double dNormal = 0.0;
    // mm, what the target conic reads at this radius, in the readings' own kind, referred to
    // the Couder reference (the one the Millies-Lacroix band is drawn around).
    double dTarget = 0.0;
    // mm, half-width of the Millies-Lacroix band at this radius, in the readings' own kind.
    double dBandHalfWidth = 0.0;
    // mm, the zone's normal intercept minus the target's: the longitudinal aberration.
    double dLongitudinal = 0.0;
    double dLateral = 0.0;      // mm, transverse aberration at focus, longitudinal x h / R
    double dCouderRatio = 0.0;  // lateral / Airy radius; within +-1 passes the Couder criterion
    double dSurfaceNm = 0.0;    // nm, surface error at the zone against the best-fit target conic
};

// One point of the surface profile, obstruction to rim.
struct SProfileSample {
    double dRadius = 0.0;          // mm
    double dSurfaceNm = 0.0;       // nm, against the best-fit target conic
    double dWavefrontWaves = 0.0;  // twice the surface, in waves
    double dTarget = 0.0;          // mm, the target's reading here (as SZoneResult::dTarget)
    double dBandHalfWidth = 0.0;   // mm, Millies-Lacroix half-width; infinite at the centre
};

struct SReductionSummary {
    // mm: the radius of curvature of the best-fit target conic when the readings are
    // distances from the mirror (bRocMeasured); otherwise the given radius the reduction
    // worked with, which the readings cannot confirm.
    double dRoc = 0.0;
    bool bRocMeasured = false;
    double dNominalRoc = 0.0;  // mm, the radius the target and the criteria were computed with
    // mm, the reading at which the best-fit target conic's centre nulls, in the readings' kind.
    double dReference = 0.0;
    double dCouderReference = 0.0;  // mm, the same for the Couder reference
    double dConic = 0.0;            // best-fit conic constant
    // Its standard error: from the fit's residuals, or by Monte Carlo over the readings'
    // standard errors when they are known (bConicSigmaFromReadings).
    double dConicSigma = 0.0;
    bool bConicSigmaFromReadings = false;
    double dPvWaves = 0.0;   // wavefront P-V against the best-fit target conic, waves
    double dRmsWaves = 0.0;  // wavefront RMS (area-weighted), waves
    double dPvNm = 0.0;      // the same on the surface, nm
    double dRmsNm = 0.0;
    double dStrehl = 0.0;          // direct: |mean of exp(i 2 pi W)|^2 over the aperture
    double dStrehlMarechal = 0.0;  // exp(-(2 pi RMS)^2)
    double dAiryRadius = 0.0;      // mm, 1.22 lambda f / D
    double dMaxCouderRatio = 0.0;  // largest |lateral / Airy radius| of the zones used
    // Every zone within the band, or within twice its reading's standard error of it: a
    // reading the camera could not place well (a flat null) does not fail a mirror it cannot
    // judge. bMilliesLacroixStrict: every zone within the band itself.
    bool bMilliesLacroixPass = false;
    bool bMilliesLacroixStrict = false;
    int nZonesUsed = 0;
    int nZonesWithoutNull = 0;
    // The zones without a null, by index. While there are any and the user has not accepted a
    // reduction over the others (SReductionInput::bAcceptPartial), the figures are incomplete:
    // the surface between and beyond the missing zones is not measured, so no figure that
    // depends on it is a verdict (no Pass, no "diffraction-limited").
    std::vector<int> zonesWithoutNull;
    bool bIncomplete = false;
    // What the choice of carrying the slope between and beyond the zones alone moves the
    // figures by: half the range over linear-in-h2 with the end segments continued or held,
    // and zone-slope (waves; conic as it is).
    double dPvModelWaves = 0.0;
    double dRmsModelWaves = 0.0;
    double dStrehlModel = 0.0;
    double dConicModel = 0.0;
    // What leaving out one zone at a time moves them by (the jackknife's standard error):
    // large where a feature of the surface is sampled by few zones. Only with Monte Carlo
    // draws and five zones or more; NaN (not known) otherwise, and the σ then leaves it out.
    double dPvSamplingWaves = 0.0;
    double dRmsSamplingWaves = 0.0;
    // The zones are too few for this surface: the interpolation and the sampling alone move
    // the P-V by more than a fifth of it and more than 0.02 wave.
    bool bTooFewZones = false;
};

// Whether the summary is a verdict: every zone has a null, or the user accepted the
// reduction over those that have one. Every output reads this before it says Pass or
// "diffraction-limited".
inline bool VerdictIsFinal(const SReductionSummary& s) { return !s.bIncomplete; }

// The state in one word, as the outputs give it: "final", "accepted-partial" (zones without a
// null, the reduction over the others accepted) or "incomplete".
inline const char* VerdictStateName(const SReductionSummary& s) {
    return VerdictIsFinal(s) ? (s.zonesWithoutNull.empty() ? "final" : "accepted-partial") : "incomplete";
}

// σ of the summary figures: from the readings' standard errors, the choice of interpolation
// and end treatment, and the sampling of the surface by the zones (see ZonalReduction.cpp).
struct SReductionSigma {
    bool bValid = false;  // every zone used had a standard error and the Monte Carlo ran
    int nDraws = 0;
    double dRmsWaves = 0.0;
    double dPvWaves = 0.0;
    double dConic = 0.0;
    double dStrehl = 0.0;
    double dRoc = 0.0;  // mm
    // The part of dPvWaves the readings' standard errors alone give.
    double dPvNoiseWaves = 0.0;
    // 95th percentiles of the draws, the figures to quote as "at most".
    double dRms95Waves = 0.0;
    double dPv95Waves = 0.0;
};

struct SReductionResult {
    bool bOk = false;
    std::string strError;            // when !bOk: what is wrong with the input, for the user
    std::vector<SZoneResult> zones;  // one per input zone, in its order
    std::vector<SProfileSample> profile;
    SReductionSummary summary;
    SReductionSigma sigma;
};
