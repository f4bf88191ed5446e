#include "ReadingPlausibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kMmPerInch = 25.4;
// Zones that all lie within this part of the mirror's radius say nothing about the figure of
// the rest, which the reduction would only extrapolate: a test reads out to near the edge.
constexpr double kMinCoveredRadius = 0.5;
// Faster than f/0.75 (a radius of curvature below 1.5 diameters) no mirror is tested this way.
constexpr double kMinRocPerDiameter = 1.5;
// How much more than a paraboloid's readings (or the target's, when the stronger asphere) the
// readings of the mirror's outer half may spread. A mirror that is a sphere spreads
// none, a strongly over-corrected one (conic -3) three times as much, and a rough zone of two
// waves on a slow mirror some ten times; a unit slip (25.4 or 645 times) lies far beyond.
constexpr double kMaxSpreadRatio = 20.0;

std::string Num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

std::string Mm(double v) { return Num(v) + " mm"; }

// The factor a unit slip would leave, if the ratio lies near one.
std::string UnitHint(double ratio) {
    if (ratio > kMmPerInch / 2.5 && ratio < kMmPerInch * 2.5)
        return "a factor near 25.4: are the readings in mm and the mirror's numbers in inches, "
               "or the other way round?";
    const double squared = kMmPerInch * kMmPerInch;
    if (ratio > squared / 4 && ratio < squared * 4)
        return "a factor near 25.4 x 25.4: are the zone radii and the diameter in inches and "
               "the readings in mm?";
    return "check the unit of the readings, the diameter and the radius of curvature";
}

// What a reading of the input's kind moves for a normal intercept's millimetre: a
// fixed-source tester's knife moves twice as far.
double KnifeScale(const SReductionInput& in) {
    return in.eKind == EReadingKind::kFixedSourceKnife ? 0.5 : 1.0;
}

// A radius of curvature that makes the mirror faster than any tested this way.
std::optional<std::string> ImplausibleRoc(double D, double roc) {
    if (!std::isfinite(roc) || !(roc > 0) || roc >= kMinRocPerDiameter * D) return std::nullopt;
    std::string text = "a radius of curvature of " + Mm(roc) + " makes the " + Mm(D) +
                       " mirror f/" + Num(roc / (2 * D)) + ", faster than any mirror tested this way";
    if (roc * kMmPerInch >= kMinRocPerDiameter * D)
        return text + ": is it in inches (" + Num(roc) + " in is " + Mm(roc * kMmPerInch) + ")?";
    return text + "; check the radius of curvature and the diameter";
}

// Zone radii a unit off the diameter.
std::optional<std::string> RadiiUnitSlip(const SReductionInput& in) {
    const double H = in.dDiameter / 2;
    double outer = 0.0;
    for (const SZoneReading& z : in.zones)
        if (std::isfinite(z.dRadius)) outer = std::max(outer, z.dRadius);
    if (!(outer > 0)) return std::nullopt;
    if (outer > H * (1 + 1e-9)) {
        // Past the edge by about an inch's factor: radii in mm on a diameter in inches.
        if (outer >= 0.5 * kMmPerInch * H && outer <= 1.05 * kMmPerInch * H)
            return "the zone radii reach " + Mm(outer) + ", beyond the mirror's radius of " +
                   Mm(H) + ": is the diameter in inches (" + Num(in.dDiameter) + " in is " +
                   Mm(in.dDiameter * kMmPerInch) + ") and the radii in mm?";
        return std::nullopt;
    }
    if (outer >= kMinCoveredRadius * H) return std::nullopt;
    std::string text = "the zone radii reach only " + Mm(outer) + " of the mirror's radius of " +
                       Mm(H) + ", too little of it to tell its figure (a test reads out to near the edge)";
    if (outer * kMmPerInch >= 0.3 * H && outer * kMmPerInch <= 1.05 * H)
        text += ": are the radii in inches (" + Num(outer) + " in is " + Mm(outer * kMmPerInch) +
                ") and the diameter in mm?";
    return text;
}

}  // namespace

std::optional<std::string> ImplausibleGeometry(const SReductionInput& in) {
    // Too few zones, or no diameter, the reduction's own checks name.
    if (in.zones.size() < 3 || !std::isfinite(in.dDiameter) || !(in.dDiameter > 0)) return std::nullopt;
    if (auto error = RadiiUnitSlip(in)) return error;
    return in.roc ? ImplausibleRoc(in.dDiameter, *in.roc) : std::nullopt;
}

std::optional<std::string> ImplausibleReadings(const SReductionInput& in, double roc) {
    if (auto error = ImplausibleRoc(in.dDiameter, roc)) return error;
    const double D = in.dDiameter, H = D / 2, h0 = in.dObstruction / 2;
    // The spread of a paraboloid's normal intercepts from the obstruction to the edge,
    // (H^2 - h0^2) / 2R, or the target's when it is the stronger asphere.
    const double scale = std::max(1.0, std::abs(in.dTargetConic)) * (H * H - h0 * h0) / (2 * roc);
    const double knife = KnifeScale(in);
    for (size_t i = 0; i < in.zones.size(); ++i) {
        const SZoneReading& z = in.zones[i];
        if (z.bHasNull && z.dSigma * knife > kMaxSpreadRatio * scale)
            return "zone " + std::to_string(i) + ": a standard error of " + Mm(z.dSigma) +
                   " is more than the readings of a mirror of " + Mm(D) + " diameter and " +
                   Mm(roc) + " radius of curvature can be off (" + Num(kMaxSpreadRatio) +
                   " times a paraboloid's " + Mm(scale / knife) +
                   " from centre to edge), so it means nothing; check its unit";
    }
    // The outer half carries the figure and reads most steadily: near the centre a tiny slope
    // error moves a reading far. Its readings are held against a paraboloid's over the same
    // radii (a quarter of the mirror's at least, so two close zones do not make noise of it).
    double lo = INFINITY, hi = -INFINITY, sigma = 0.0;
    double inner = H, outer = 0.0;
    int outerZones = 0;
    for (const SZoneReading& z : in.zones) {
        if (!z.bHasNull || z.dRadius < 0.5 * H) continue;
        lo = std::min(lo, z.dReading * knife);
        hi = std::max(hi, z.dReading * knife);
        sigma = std::max(sigma, z.dSigma * knife);
        inner = std::min(inner, z.dRadius);
        outer = std::max(outer, z.dRadius);
        ++outerZones;
    }
    if (outerZones < 2) return std::nullopt;
    const double span = std::max(outer * outer - inner * inner, 0.25 * (H * H - h0 * h0));
    const double paraboloid = span / (2 * roc);
    const double expected = std::max(1.0, std::abs(in.dTargetConic)) * paraboloid;
    const double spread = hi - lo;
    if (!(spread - 3 * sigma > kMaxSpreadRatio * expected)) return std::nullopt;
    const double ratio = spread / expected;
    return "the readings of the outer zones spread over " + Mm(spread / knife) + ", " + Num(ratio) +
           " times what a mirror of " + Mm(D) + " diameter and " + Mm(roc) +
           " radius of curvature shows there (a paraboloid's " + Mm(paraboloid / knife) + "): " +
           UnitHint(ratio);
}
