/*
 * Turns three of the reduction's settings into short names and back, and places a zone's
 * representative radius between its edges. The parsers hold no spellings of their own: they
 * compare against what the name functions return, so a changed name is understood at once.
 */
#include "ReductionInput.h"

#include <cmath>

const char* ReadingKindName(EReadingKind kind) {
    switch (kind) {
        case EReadingKind::kNormalIntercept: return "normal";
        case EReadingKind::kFixedSourceMidpoint: return "fixed-source-midpoint";
        case EReadingKind::kFixedSourceKnife: return "fixed-source";
    }
    // Reached only by a value outside the enumerators, which then reads as the default kind.
    return "normal";
}

const char* InterpolationName(EInterpolation interpolation) {
    return interpolation == EInterpolation::kZoneSlope ? "zone-slope" : "linear-in-h2";
}

const char* ZoneRadiusName(EZoneRadius rule) {
    switch (rule) {
        case EZoneRadius::kMean: return "mean";
        case EZoneRadius::kCouder: return "couder";
        case EZoneRadius::kCarlin: return "carlin";
    }
    return "mean";
}

// The match is exact, case included, and anything else gives nullopt. A new enumerator must join
// this list too, or its name will not parse.
std::optional<EReadingKind> ParseReadingKind(const std::string& name) {
    for (EReadingKind k : {EReadingKind::kNormalIntercept, EReadingKind::kFixedSourceMidpoint,
                           EReadingKind::kFixedSourceKnife})
        if (name == ReadingKindName(k)) return k;
    return std::nullopt;
}

std::optional<EInterpolation> ParseInterpolation(const std::string& name) {
    for (EInterpolation i : {EInterpolation::kLinearInH2, EInterpolation::kZoneSlope})
        if (name == InterpolationName(i)) return i;
    return std::nullopt;
}

std::optional<EZoneRadius> ParseZoneRadius(const std::string& name) {
    for (EZoneRadius r : {EZoneRadius::kMean, EZoneRadius::kCouder, EZoneRadius::kCarlin})
        if (name == ZoneRadiusName(r)) return r;
    return std::nullopt;
}

// Edges 30 and 40 give 35 by kMean, sqrt(1250) = 35.36 by kCouder and 35.18 by kCarlin.
double ZoneRadius(double inner, double outer, EZoneRadius rule) {
    const double mean = (inner + outer) / 2;
    const double couder = std::sqrt((inner * inner + outer * outer) / 2);
    switch (rule) {
        case EZoneRadius::kMean: return mean;
        case EZoneRadius::kCouder: return couder;
        case EZoneRadius::kCarlin: return (mean + couder) / 2;
    }
    return mean;
}
