/*
 * Reduces a wavefront map to a radial profile and measures how far it lies from the profile of a
 * knife-edge reduction. The map's pixels are moved to the target conic, freed of piston, tilt and
 * defocus by one fit, then averaged in rings; what the rings leave over is the asymmetric part.
 * The comparison takes that profile, converts it to the reduction's waves and samples both on the
 * same radii of the shared annulus. Each curve loses its own piston and defocus before they are
 * subtracted, so only differences of shape count.
 */
#include "WavefrontCompare.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "FringeZernike.h"
#include "reduce/TesterGeometry.h"

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The profile linear between its points and continued along its end segments beyond them.
// A ring's point stands at the mean radius of its pixels, so the outermost pixels of the map
// lie up to half a ring beyond the last point (and the innermost before the first), where a
// wavefront is steepest: holding the end value there would read the slope as a difference.
double Interpolate(const std::vector<SRadialPoint>& p, double h) {
    // Needs at least two points in order of radius; both callers refuse fewer than four.
    auto it = std::lower_bound(p.begin(), p.end(), h,
                               [](const SRadialPoint& a, double v) { return a.dRadius < v; });
    // At or before the first point the first two points set the line, past the last point the last
    // two do. With (10, 1) and (20, 3) at the end, h = 25 gives 1 + 1.5 * 2 = 4.
    if (it == p.begin()) ++it;
    if (it == p.end()) --it;
    const SRadialPoint& b = *it;
    const SRadialPoint& a = *(it - 1);
    return a.dWaves + (h - a.dRadius) / (b.dRadius - a.dRadius) * (b.dWaves - a.dWaves);
}

}  // namespace

bool RadialProfileOfMap(const SWavefrontMap& map, double targetConic, int bins,
                        SRadialProfile* profile, std::string* error, std::optional<double> mapConic) {
    if (bins < 4 || bins > 4096) return Fail(error, "the profile needs 4 to 4096 bins");
    if (!(map.dDiameter > 0) || !(map.dRadiusPx > 0))
        return Fail(error, "the wavefront gives no mirror diameter or pupil");
    // The conic the map's values are taken against: a sphere, the target, or the file's own.
    const double against = !map.bNulled ? 0.0 : mapConic.value_or(targetConic);
    // A map already against the target, or an un-nulled one when the target is itself a sphere, is
    // left alone and so needs no radius of curvature.
    const bool move = against != targetConic;
    if (move && !(map.dRoc > 0))
        return Fail(error, map.bNulled ? "the wavefront is nulled against another conic and gives no radius of "
                                         "curvature to move it to the target"
                                       : "the wavefront is taken against a sphere and gives no radius of "
                                         "curvature to null it with");
    const double H = map.dDiameter / 2;
    const double lambdaMm = map.dLambdaNm * 1e-6;
    struct SPixel {
        double rho, theta, w;
    };
    std::vector<SPixel> px;
    for (int row = 0; row < map.nRows; ++row)
        for (int col = 0; col < map.nCols; ++col) {
            const double w = map.At(col, row);
            // An exact zero means no data, so a measured zero has to arrive as a tiny nonzero
            // value to be counted.
            if (w == 0.0 || !std::isfinite(w) || !map.InPupil(col, row)) continue;
            const double x = map.PupilX(col), y = map.PupilY(row);
            SPixel p{std::sqrt(x * x + y * y), std::atan2(y, x), w};
            if (move) {
                // What a perfect target conic shows against the map's reference (the sphere at its
                // centre of curvature, or the conic it was nulled against).
                const double h = p.rho * H;
                const double departure = ConicSag(h, map.dRoc, targetConic) - ConicSag(h, map.dRoc, against);
                if (!std::isfinite(departure))
                    return Fail(error, "the target conic does not fit the mirror's radius of curvature");
                // Reflection doubles a surface height in the wavefront. At 550 nm a wave is
                // 0.00055 mm, so a departure of 0.000275 mm takes off one wave.
                p.w -= 2 * departure / lambdaMm;
            }
            px.push_back(p);
        }
    if (px.size() < 64) return Fail(error, "the wavefront holds too few pixels with data");
    // Piston, both tilts and defocus by least squares.
    Eigen::Matrix4d ata = Eigen::Matrix4d::Zero();
    Eigen::Vector4d atb = Eigen::Vector4d::Zero();
    double z[kFringeTerms];
    // The four terms are solved together because they are not orthogonal over an obstructed or
    // ragged set of pixels; averaging each alone would let one leak into another.
    for (const SPixel& p : px) {
        FringeZernikes(p.rho, p.theta, z);
        const Eigen::Vector4d v(z[0], z[1], z[2], z[3]);
        ata += v * v.transpose();
        atb += p.w * v;
    }
    const Eigen::Vector4d c = ata.ldlt().solve(atb);
    // InPupil keeps rho at or below 1, so these starting values give way to the pixels' own
    // extremes.
    double rhoMin = 1, rhoMax = 0;
    for (SPixel& p : px) {
        FringeZernikes(p.rho, p.theta, z);
        p.w -= c[0] * z[0] + c[1] * z[1] + c[2] * z[2] + c[3] * z[3];
        rhoMin = std::min(rhoMin, p.rho);
        rhoMax = std::max(rhoMax, p.rho);
    }
    SRadialProfile out;
    out.dLambdaNm = map.dLambdaNm;
    out.dDiameter = map.dDiameter;
    std::vector<double> sumW(bins, 0.0), sumRho(bins, 0.0);
    std::vector<long> count(bins, 0);
    // The floor avoids a division by zero if every pixel has the same radius.
    const double span = std::max(rhoMax - rhoMin, 1e-9);
    auto binOf = [&](double rho) {
        // The pixel at rhoMax would land in bin number bins, one past the end; the clamp puts it
        // in the last.
        return std::clamp(static_cast<int>((rho - rhoMin) / span * bins), 0, bins - 1);
    };
    double mean = 0;
    for (const SPixel& p : px) {
        const int b = binOf(p.rho);
        sumW[b] += p.w;
        sumRho[b] += p.rho;
        ++count[b];
        mean += p.w;
    }
    mean /= static_cast<double>(px.size());
    // Empty rings give no point, so the points keep increasing in radius without gaps filled by
    // zeros.
    for (int b = 0; b < bins; ++b)
        if (count[b] > 0)
            out.points.push_back({sumRho[b] / count[b] * H, sumW[b] / count[b], count[b]});
    if (out.points.size() < 4) return Fail(error, "the wavefront covers too little of the aperture");
    double var = 0, asym = 0;
    for (const SPixel& p : px) {
        var += (p.w - mean) * (p.w - mean);
        // The profile is read at the pixel's own radius, not as its ring's mean, so the slope
        // across a ring does not pass for asymmetry.
        const double d = p.w - Interpolate(out.points, p.rho * H);
        asym += d * d;
    }
    out.dRmsWaves = std::sqrt(var / static_cast<double>(px.size()));
    out.dAsymmetricRmsWaves = std::sqrt(asym / static_cast<double>(px.size()));
    // These are the extreme pixels, not the first and last points, so a later reading near either
    // edge may use the continued end segments.
    out.dInner = rhoMin * H;
    out.dOuter = rhoMax * H;
    *profile = std::move(out);
    return true;
}

bool CompareWithReduction(const SReductionResult& reduction, double diameter, double lambdaNm,
                          const SRadialProfile& theirs, SWavefrontComparison* comparison,
                          std::string* error) {
    if (!reduction.bOk || reduction.profile.size() < 2)
        return Fail(error, "the readings could not be reduced: " + reduction.strError);
    if (auto partial = PartialTestProblem(reduction.summary)) return Fail(error, *partial);
    if (theirs.points.size() < 4) return Fail(error, "the wavefront's profile is empty");
    const double theirDiameter = theirs.dDiameter;
    // The tolerance is taken from the readings' diameter: for 200 mm, 196 to 204 mm passes.
    if (std::abs(theirDiameter - diameter) > 0.02 * diameter)
        return Fail(error, "the wavefront is of a mirror of " + std::to_string(theirDiameter) +
                               " mm, these readings of one of " + std::to_string(diameter) + " mm");
    const double inner = std::max(reduction.profile.front().dRadius, theirs.dInner);
    const double outer = std::min(reduction.profile.back().dRadius, theirs.dOuter);
    // The shared annulus must be wider than a fifth of the mirror's radius, 20 mm for a 200 mm
    // mirror.
    if (!(outer - inner > 0.2 * diameter / 2))
        return Fail(error, "the wavefront and the readings share too little of the aperture");
    // A wave at 632.8 nm is 1.15 waves at 550 nm, so their 0.1 becomes 0.115.
    const double scale = theirs.dLambdaNm / lambdaNm;  // their waves in ours
    SWavefrontComparison out;
    out.dInner = inner;
    out.dOuter = outer;
    out.dLambdaNm = lambdaNm;
    out.dAsymmetricRmsWaves = theirs.dAsymmetricRmsWaves * scale;
    // Midpoint sums in h with the area element h dh; the difference's a + b h^2 removed.
    const int n = 400;
    std::vector<double> h(n), w(n), ours(n), their(n);
    for (int i = 0; i < n; ++i) {
        // From 20 to 100 mm the step is 0.2 and the first sample 20.1. Midpoints stay inside the
        // annulus, where ProfileWavesAt has values rather than NaN.
        h[i] = inner + (outer - inner) * (i + 0.5) / n;
        // A ring's area grows with h; the constant 2 pi dh is left out because it cancels in the
        // fit and in the RMS.
        w[i] = h[i];
        ours[i] = ProfileWavesAt(reduction.profile, h[i]);
        their[i] = Interpolate(theirs.points, h[i]) * scale;
    }
    // Works on its own copy of f and returns the residual. Dividing by outer squared keeps t
    // within 0 to 1, so both columns of the fit are of similar size.
    auto removeFit = [&](std::vector<double> f) {
        Eigen::Matrix2d a = Eigen::Matrix2d::Zero();
        Eigen::Vector2d b = Eigen::Vector2d::Zero();
        for (int i = 0; i < n; ++i) {
            const double t = h[i] * h[i] / (outer * outer);
            const Eigen::Vector2d v(1.0, t);
            a += w[i] * v * v.transpose();
            b += w[i] * f[i] * v;
        }
        const Eigen::Vector2d c = a.ldlt().solve(b);
        for (int i = 0; i < n; ++i) f[i] -= c[0] + c[1] * h[i] * h[i] / (outer * outer);
        return f;
    };
    auto rms = [&](const std::vector<double>& f) {
        double s = 0, sw = 0;
        for (int i = 0; i < n; ++i) {
            s += w[i] * f[i] * f[i];
            sw += w[i];
        }
        return std::sqrt(s / sw);
    };
    // Both on the same reference over the common annulus, so the plot shows them alike.
    ours = removeFit(ours);
    their = removeFit(their);
    std::vector<double> diff(n);
    for (int i = 0; i < n; ++i) diff[i] = ours[i] - their[i];
    // Both curves were fitted with the same weights and terms, so their difference has almost
    // nothing left to remove beyond rounding.
    diff = removeFit(diff);
    out.dRmsDifferenceWaves = rms(diff);
    // Unlike the RMS figures, this takes the bare extremes of the samples, without area weights.
    out.dPvDifferenceWaves = *std::max_element(diff.begin(), diff.end()) -
                             *std::min_element(diff.begin(), diff.end());
    out.dOursRmsWaves = rms(ours);
    out.dTheirsRmsWaves = rms(their);
    // Every fourth sample is kept: 100 points from the 400 used for the sums.
    for (int i = 0; i < n; i += 4) out.points.push_back({h[i], ours[i], their[i]});
    *comparison = std::move(out);
    return true;
}
