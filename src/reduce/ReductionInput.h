// What a zonal reduction starts from: the zone readings of one test (or the average of
// several), the mirror's numbers and the settings the verdict depends on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a reading measures.
enum class EReadingKind {
    // Where the zone's normals meet the axis: the knife of a moving-source tester, and what
    // this program records for both testers.
    kNormalIntercept,
    // This program's fixed-source reading: the point halfway between the fixed source and the
    // knife's null. With the source's position known it is traced exactly; without, the
    // halving rule makes it a normal intercept to first order.
    kFixedSourceMidpoint,
    // The knife's null on a fixed-source tester, as other testers and programs give it: it
    // spreads twice as far as the normal intercepts.
    kFixedSourceKnife,
};

// How the surface slope is carried between the zone radii.
enum class EInterpolation {
    // The longitudinal aberration linear in h^2 between zones and continued along the end
    // segments to the obstruction and the rim: exact for the conics themselves.
    kLinearInH2,
    // Each zone's slope held across its zone (its edges, or halfway to its neighbours):
    // the hand method of the reduction sheets.
    kZoneSlope,
};

// Where the representative radius of a zone lies between its edges.
enum class EZoneRadius {
    kMean,    // (inner + outer) / 2
    kCouder,  // sqrt((inner^2 + outer^2) / 2), the RMS radius
    kCarlin,  // the average of the two
};

struct SZoneReading {
    double dRadius = 0.0;   // mm, where the reading was taken
    double dReading = 0.0;  // mm, of the input's kind
    double dSigma = 0.0;    // mm, standard error of the reading; 0 when not known
    bool bHasNull = true;   // false: the zone never nulled; left out of every fit and marked
    uint32_t nFlags = 0;    // the precise reading's flags (doc/PreciseReadings.h), passed on
    // mm, the zone's edges when known (0 and 0: not known); used by kZoneSlope.
    double dInner = 0.0;
    double dOuter = 0.0;
};

struct SReductionInput {
    std::vector<SZoneReading> zones;  // by increasing radius
    EReadingKind eKind = EReadingKind::kNormalIntercept;
    double dDiameter = 0.0;  // mm, the mirror's
    double dObstruction =
        0.0;  // mm, diameter of the central obstruction; the surface starts at its edge
    // mm, the radius of curvature. Without it the reduction takes it from the readings when
    // they are distances from the mirror (every reading beyond the mirror's diameter).
    std::optional<double> roc;
    // Fixed-source readings: where the source stood, on the readings' own scale. Without it
    // the source is taken to stand at the centre of curvature.
    std::optional<double> source;
    double dTargetConic = -1.0;
    double dWavelengthNm = 550.0;
    EInterpolation eInterpolation = EInterpolation::kLinearInH2;
    // What the slope does beyond the first and the last zone, to the obstruction and the rim:
    // continued along the end segments (false), or held at the end zone's (true). Zone-slope
    // always holds it.
    bool bHoldEnds = false;
    // The user accepts a reduction over the zones with a null although some have none: the
    // verdict's figures are then given as final (otherwise they are incomplete, no Pass).
    bool bAcceptPartial = false;
    int nProfileSamples = 201;  // points of the sampled surface profile, obstruction to rim
    // Draws of the Monte Carlo for the σ figures, run when every zone used carries a
    // standard error; 0 turns it off. Seeded, so the same input gives the same σ.
    int nMonteCarlo = 500;
    uint64_t nSeed = 1;
};

// Short names of the settings, as the command line and the JSON output spell them.
const char* ReadingKindName(EReadingKind kind);
const char* InterpolationName(EInterpolation interpolation);
const char* ZoneRadiusName(EZoneRadius rule);
std::optional<EReadingKind> ParseReadingKind(const std::string& name);
std::optional<EInterpolation> ParseInterpolation(const std::string& name);
std::optional<EZoneRadius> ParseZoneRadius(const std::string& name);

// The representative radius of the zone [inner, outer] by the rule.
double ZoneRadius(double inner, double outer, EZoneRadius rule);
