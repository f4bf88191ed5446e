#include "ZonalReduction.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <random>

#include "CouderCriterion.h"
#include "SurfaceProfile.h"
#include "TesterGeometry.h"

namespace {

constexpr double kNmPerMm = 1e6;
constexpr double kMmPerNm = 1e-6;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Everything about the input that stays the same while the readings vary: the zones used,
// the target at their radii, the tester's geometry and the aperture.
struct SModel {
    EReadingKind eKind;
    std::optional<double> source;  // on the readings' scale
    bool bAbsolute = false;        // the readings are distances from the mirror
    double dRoc, dTargetConic, dLambda, h0, H;
    std::vector<size_t> used;      // indices of the input zones that nulled
    std::vector<double> rho, sag, target;  // target sag and -K z at every zone used
    std::optional<CSurfaceProfile> profile;
    std::vector<double> pointSag;  // the target's sag at every aperture point
};

// What one pass of the reduction makes of one set of readings.
struct SPass {
    std::vector<double> n;     // normal intercepts of the zones used, on the readings' scale
    double dCentre = 0.0;      // normal intercept at the centre, from the readings' own conic
    double dReference = 0.0;   // normal intercept of the best-fit target conic's centre
    std::vector<double> fit;   // coefficients of the removed a + b (h/H)^2
    std::vector<double> residual;  // surface error at the aperture points, mm
    double dPvWaves = 0.0, dRmsWaves = 0.0, dStrehl = 0.0, dStrehlMarechal = 0.0;
    double dConic = 0.0;
    double dConicSigma = 0.0;  // from the zones' scatter about their conic
};

// The fixed source's position on the readings' scale: where it stood, or for knife readings
// without one at the centre of curvature.
double SourceOnScale(const SModel& m, double centre) { return m.source ? *m.source : centre; }
// Its distance from the mirror. Readings that are not distances put the centre at R.
double SourceDistance(const SModel& m, double centre) {
    const double s = SourceOnScale(m, centre);
    return m.bAbsolute ? s : m.dRoc + (s - centre);
}

bool Traced(const SModel& m) {
    return m.eKind == EReadingKind::kFixedSourceKnife ||
           (m.eKind == EReadingKind::kFixedSourceMidpoint && m.source);
}

// Normal intercepts of the readings r (zones used), the centre of curvature where it is now.
void ToNormal(const SModel& m, const std::vector<double>& r, double centre, std::vector<double>* n) {
    if (!Traced(m)) {
        *n = r;
        return;
    }
    n->resize(r.size());
    const double s = SourceOnScale(m, centre), dist = SourceDistance(m, centre);
    for (size_t k = 0; k < r.size(); ++k) {
        const double d = m.eKind == EReadingKind::kFixedSourceMidpoint ? 2 * (r[k] - s) : r[k] - s;
        (*n)[k] = s + NormalFromKnife(m.rho[k], m.sag[k], dist, d);
    }
}

// What the target conic reads at h with its centre's normal at `reference`, in the readings'
// own kind.
double TargetReading(const SModel& m, double reference, double centre, double h) {
    const double sag = ConicSag(h, m.dRoc, m.dTargetConic);
    const double normal = reference - m.dTargetConic * sag;
    if (!Traced(m)) return normal;
    const double s = SourceOnScale(m, centre), dist = SourceDistance(m, centre);
    const double d = KnifeFromNormal(h, sag, dist, normal - s);
    return m.eKind == EReadingKind::kFixedSourceMidpoint ? s + d / 2 : s + d;
}

// A first centre of curvature from the halving rule, for the passes to start from.
double FirstCentre(const SModel& m, const std::vector<double>& r) {
    double sum = 0.0;
    for (size_t k = 0; k < r.size(); ++k) {
        double n = r[k];
        if (m.eKind == EReadingKind::kFixedSourceKnife)
            n = m.source ? (r[k] + *m.source) / 2 : r[k] - m.target[k];
        sum += n - m.target[k];
    }
    return sum / static_cast<double>(r.size());
}

double SagPerConic(double h, double roc, double k) {
    // dz/dK of z = h^2 / (R + s), s = sqrt(R^2 - (1 + K) h^2).
    const double s = std::sqrt(std::max(roc * roc - (1 + k) * h * h, 1e-12));
    return h * h * h * h / (2 * s * (roc + s) * (roc + s));
}

struct SReadingsConic {
    double dCentre = 0.0, dConic = 0.0, dConicSigma = 0.0;
};

// The conic through the normal intercepts themselves: n = c - K z(h; R, K), by Gauss-Newton
// on (c, K). Its c places the mirror's own centre of curvature on the readings' scale; its
// standard error of K comes from the zones' scatter, or from their standard errors when known.
SReadingsConic FitReadings(const SModel& m, const std::vector<double>& n,
                           const std::vector<double>* sigmaN) {
    SReadingsConic out;
    const double R = m.dRoc;
    double k = m.dTargetConic;
    double c = n[0] + k * ConicSag(m.rho[0], R, k);
    Eigen::Matrix2d jtj;
    double rss = 0.0;
    // A conic that turns vertical within the zones is no answer: stay short of it.
    const double limit = 0.99 * (R * R / (m.rho.back() * m.rho.back()) - 1);
    for (int iter = 0; iter < 20; ++iter) {
        jtj.setZero();
        Eigen::Vector2d jtr = Eigen::Vector2d::Zero();
        rss = 0.0;
        for (size_t i = 0; i < n.size(); ++i) {
            const double h = m.rho[i], z = ConicSag(h, R, k);
            const double w = sigmaN ? 1 / ((*sigmaN)[i] * (*sigmaN)[i]) : 1.0;
            const double res = n[i] - (c - k * z);
            const Eigen::Vector2d jrow(1.0, -(z + k * SagPerConic(h, R, k)));
            jtj += w * jrow * jrow.transpose();
            jtr += w * res * jrow;
            rss += res * res;
        }
        const Eigen::Vector2d step = jtj.ldlt().solve(jtr);
        c += step(0);
        k = std::min(k + step(1), limit);
        if (std::abs(step(0)) < 1e-10 && std::abs(step(1)) < 1e-9) break;
    }
    out.dCentre = c;
    out.dConic = k;
    double scale = 1.0;
    if (!sigmaN) {
        const double dof = static_cast<double>(n.size()) - 2;
        scale = dof > 0 ? rss / dof : 0.0;
    }
    out.dConicSigma = std::sqrt(std::max(jtj.inverse()(1, 1) * scale, 0.0));
    return out;
}

// Best-fit conic of the surface: e ~ a + z(h; R', K) - z(h; R, K_target), area-weighted over
// the aperture like the best-fit reference, by Gauss-Newton in (a, R', K). To lowest order
// this is the fit of the h^4 term, K = K_target + 8 R^3 c4, as the reduction sheets do it;
// the exact sag keeps it true for fast mirrors far from the target, whose h^6 terms would
// bias the h^4 fit, and the free R' for readings whose centre lies off the given radius.
double FitConic(const SModel& m, const SAperturePoints& pts, const std::vector<double>& e) {
    // Started from the h^4 fit, a step or two of Gauss-Newton finish it.
    const std::vector<double> c = FitEvenPowers(pts, e, m.H, 2, nullptr);
    const double R = m.dRoc, H4 = m.H * m.H * m.H * m.H;
    double k = m.dTargetConic + 8 * R * R * R * c[2] / H4;
    double roc = 1 / (1 / R + 2 * c[1] / (m.H * m.H));
    if (!((1 + k) * m.H * m.H < 0.99 * roc * roc)) k = m.dTargetConic;
    for (int iter = 0; iter < 20; ++iter) {
        Eigen::Matrix3d a = Eigen::Matrix3d::Zero();
        Eigen::Vector3d b = Eigen::Vector3d::Zero();
        for (size_t i = 0; i < pts.h.size(); ++i) {
            const double w = pts.w[i];
            if (w == 0.0) continue;
            // The sag z = u / (R + s), s = sqrt(R^2 - (1 + K) u), and its derivatives by R and
            // K from the one root; the columns scaled alike: R' in units of R, K as it is.
            const double u = pts.h[i] * pts.h[i];
            const double s = std::sqrt(std::max(roc * roc - (1 + k) * u, 1e-12));
            const double rs = 1 / (roc + s);
            const double z = u * rs;
            const Eigen::Vector3d x(1.0, -u * (1 + roc / s) * rs * rs * m.dRoc, u * u / (2 * s) * rs * rs);
            const double y = e[i] - (z - m.pointSag[i]);
            a += w * x * x.transpose();
            b += w * y * x;
        }
        const Eigen::Vector3d step = a.ldlt().solve(b);
        roc += step(1) * m.dRoc;
        k += step(2);
        // A conic that turns vertical within the aperture is no answer.
        if (!((1 + k) * m.H * m.H < roc * roc)) return std::numeric_limits<double>::quiet_NaN();
        if (std::abs(step(1)) < 1e-10 && std::abs(step(2)) < 1e-8) break;
    }
    return k;
}

// One pass: normal intercepts, slope errors, the profile against the best-fit target conic,
// the figures.
SPass Pass(const SModel& m, const std::vector<double>& r, CSurfaceProfile& profile,
           const std::vector<double>* sigmaN) {
    SPass p;
    const double R = m.dRoc;
    double centre = FirstCentre(m, r), offset = 0.0;
    std::vector<double> q(r.size()), e, lift(r.size(), 0.0);
    SReadingsConic own;
    for (int round = 0; round < 12; ++round) {
        ToNormal(m, r, centre, &p.n);
        own = FitReadings(m, p.n, sigmaN);
        // Readings that are not distances from the mirror are placed with its centre at R.
        offset = m.bAbsolute ? 0.0 : own.dCentre - R;
        for (size_t k = 0; k < r.size(); ++k) {
            // Slopes of the measured and of the target surface from their normals, h / (N - z):
            // exact, not the small-angle form, so that a conic reads as that conic. The
            // measured surface stands higher than the target by the error found so far.
            const double measured = p.n[k] - offset - m.sag[k] - lift[k];
            const double target = R + m.target[k] - m.sag[k];
            q[k] = 1 / measured - 1 / target;
        }
        profile.SetSlopes(q);
        profile.HeightsAtPoints(&e);
        double moved = std::abs(own.dCentre - centre);
        for (size_t k = 0; k < r.size(); ++k) {
            const double next = profile.Height(m.rho[k]);
            moved = std::max(moved, std::abs(next - lift[k]));
            lift[k] = next;
        }
        centre = own.dCentre;
        if (moved < 1e-12) break;
    }
    p.dCentre = centre;
    p.dConicSigma = own.dConicSigma;
    p.fit = FitEvenPowers(profile.Points(), e, m.H, 1, &p.residual);
    // The removed b h^2 is a change of the target's radius: its sag h^2 / (2 R) becomes
    // h^2 / (2 R) + b h^2, so 1 / R' = 1 / R + 2 b (dR = -2 b R^2 to first order).
    p.dReference = offset + 1 / (1 / R + 2 * p.fit[1] / (m.H * m.H));
    p.dConic = FitConic(m, profile.Points(), e);

    const SAperturePoints& pts = profile.Points();
    double mean = 0.0;
    for (size_t i = 0; i < pts.h.size(); ++i) mean += pts.w[i] * 2 * p.residual[i];
    mean /= pts.dArea;
    double var = 0.0, lo = INFINITY, hi = -INFINITY;
    std::complex<double> phasor = 0.0;
    for (size_t i = 0; i < pts.h.size(); ++i) {
        const double wf = 2 * p.residual[i];
        lo = std::min(lo, wf);
        hi = std::max(hi, wf);
        var += pts.w[i] * (wf - mean) * (wf - mean);
        phasor += pts.w[i] * std::polar(1.0, 2 * std::numbers::pi * wf / m.dLambda);
    }
    p.dPvWaves = (hi - lo) / m.dLambda;
    p.dRmsWaves = std::sqrt(var / pts.dArea) / m.dLambda;
    p.dStrehl = std::norm(phasor / pts.dArea);
    const double phase = 2 * std::numbers::pi * p.dRmsWaves;
    p.dStrehlMarechal = std::exp(-phase * phase);
    return p;
}

}  // namespace

namespace {

std::string Mm(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g mm", v);
    return buf;
}

// Nothing when the input can be reduced; else what is wrong with it.
std::optional<std::string> CheckInput(const SReductionInput& in) {
    if (in.zones.size() < 3)
        return "fewer than three zones (" + std::to_string(in.zones.size()) + " given)";
    if (!std::isfinite(in.dDiameter) || !(in.dDiameter > 0))
        return std::string("the mirror's diameter is missing or not a positive number of mm");
    if (!std::isfinite(in.dObstruction) || in.dObstruction < 0 || in.dObstruction >= in.dDiameter)
        return std::string("the obstruction's diameter must be at least 0 and less than the mirror's");
    if (!std::isfinite(in.dWavelengthNm) || !(in.dWavelengthNm > 0))
        return std::string("the wavelength must be a positive number of nm");
    if (!std::isfinite(in.dTargetConic)) return std::string("the target conic constant must be a number");
    if (in.roc && !(std::isfinite(*in.roc) && *in.roc > in.dDiameter / 2))
        return "the radius of curvature " + Mm(*in.roc) + " must exceed the mirror's radius";
    if (in.source && !std::isfinite(*in.source))
        return std::string("the source position must be a number of mm");
    if (in.nMonteCarlo < 0 || in.nMonteCarlo > 1000000)
        return std::string("the Monte Carlo draws must be between 0 and 1000000");
    const double h0 = in.dObstruction / 2, H = in.dDiameter / 2;
    for (size_t i = 0; i < in.zones.size(); ++i) {
        const SZoneReading& z = in.zones[i];
        const std::string name = "zone " + std::to_string(i);
        if (!std::isfinite(z.dRadius)) return name + ": the radius is not a number";
        if (z.bHasNull && !std::isfinite(z.dReading)) return name + ": the reading is not a number";
        if (!std::isfinite(z.dSigma) || z.dSigma < 0)
            return name + ": the standard error must be a number of at least 0";
        if (z.dRadius < h0 - 1e-9)
            return name + ": radius " + Mm(z.dRadius) + " lies inside the obstruction (radius " +
                   Mm(h0) + ")";
        if (z.dRadius > H + 1e-9)
            return name + ": radius " + Mm(z.dRadius) + " lies beyond the mirror's edge (radius " +
                   Mm(H) + ")";
        if (i > 0 && !(z.dRadius > in.zones[i - 1].dRadius))
            return "zone radii must increase: zone " + std::to_string(i) + " (" + Mm(z.dRadius) +
                   ") does not lie beyond zone " + std::to_string(i - 1) + " (" +
                   Mm(in.zones[i - 1].dRadius) + ")";
    }
    return std::nullopt;
}

SModel BuildModel(const SReductionInput& in, double roc, bool absolute) {
    SModel m;
    m.bAbsolute = absolute;
    m.eKind = in.eKind;
    m.source = in.source;
    m.dRoc = roc;
    m.dTargetConic = in.dTargetConic;
    m.dLambda = in.dWavelengthNm * kMmPerNm;
    m.h0 = in.dObstruction / 2;
    m.H = in.dDiameter / 2;
    std::vector<double> edges;
    for (size_t i = 0; i < in.zones.size(); ++i) {
        if (!in.zones[i].bHasNull) continue;
        const double h = in.zones[i].dRadius;
        m.used.push_back(i);
        m.rho.push_back(h);
        m.sag.push_back(ConicSag(h, roc, in.dTargetConic));
        m.target.push_back(-in.dTargetConic * m.sag.back());
    }
    // The zones' own edges where the neighbours give them, for the zone-slope method.
    edges.assign(m.used.size() + 1, 0.0);
    for (size_t k = 1; k < m.used.size(); ++k) {
        const SZoneReading& a = in.zones[m.used[k - 1]];
        const SZoneReading& b = in.zones[m.used[k]];
        if (a.dOuter > 0 && b.dInner > 0) edges[k] = (a.dOuter + b.dInner) / 2;
    }
    m.profile.emplace(m.rho, edges, m.h0, m.H, in.eInterpolation);
    for (double h : m.profile->Points().h) m.pointSag.push_back(ConicSag(h, roc, in.dTargetConic));
    return m;
}

std::vector<double> UsedReadings(const SReductionInput& in, const SModel& m) {
    std::vector<double> r;
    r.reserve(m.used.size());
    for (size_t i : m.used) r.push_back(in.zones[i].dReading);
    return r;
}

// A standard normal deviate from the engine, the same on every platform for the same seed.
double Gaussian(std::mt19937_64& engine) {
    const double u1 = (static_cast<double>(engine() >> 11) + 1.0) * 0x1p-53;  // (0, 1]
    const double u2 = static_cast<double>(engine() >> 11) * 0x1p-53;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

double StdDev(const std::vector<double>& v) {
    if (v.size() < 2) return 0.0;
    double mean = 0.0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double s = 0.0;
    for (double x : v) s += (x - mean) * (x - mean);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

double Percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(i, 1, v.size()) - 1];
}

// The readings' standard errors as errors of the normal intercepts: a fixed-source knife
// moves twice as far as the normal.
std::vector<double> NormalSigmas(const SReductionInput& in, const SModel& m) {
    std::vector<double> s;
    for (size_t i : m.used)
        s.push_back(in.zones[i].dSigma * (in.eKind == EReadingKind::kFixedSourceKnife ? 0.5 : 1.0));
    return s;
}

}  // namespace

SReductionResult ReduceZones(const SReductionInput& in) {
    SReductionResult out;
    if (auto error = CheckInput(in)) {
        out.strError = *error;
        return out;
    }
    size_t usedCount = 0;
    bool absolute = true;
    for (const SZoneReading& z : in.zones) {
        if (!z.bHasNull) continue;
        ++usedCount;
        // No mirror is as fast as f/0.5: readings beyond the diameter are distances from it.
        if (!(z.dReading > in.dDiameter)) absolute = false;
    }
    if (usedCount < 3) {
        out.strError = "fewer than three zones with a null (" + std::to_string(usedCount) + " of " +
                       std::to_string(in.zones.size()) + ")";
        return out;
    }
    if (!in.roc && !absolute) {
        out.strError = "the radius of curvature is not known: the readings are not distances "
                       "from the mirror, so it has to be given";
        return out;
    }

    // The radius of curvature: given, or where the readings put the best-fit centre.
    double roc = 0.0;
    if (in.roc) {
        roc = *in.roc;
    } else {
        roc = in.zones[0].dReading;
        for (const SZoneReading& z : in.zones)
            if (z.bHasNull) roc = std::min(roc, z.dReading);
        // The mirror's own centre of curvature, which moves a little with the radius the
        // sags are computed with.
        for (int round = 0; round < 4; ++round) {
            if (!(roc > in.dDiameter / 2)) break;
            SModel m = BuildModel(in, roc, true);
            const double next = Pass(m, UsedReadings(in, m), *m.profile, nullptr).dCentre;
            if (!std::isfinite(next)) break;
            const bool done = std::abs(next - roc) < 1e-9;
            roc = next;
            if (done) break;
        }
    }
    const double H = in.dDiameter / 2;
    if (!(roc > H) || !((1 + in.dTargetConic) * H * H < 0.99 * roc * roc)) {
        out.strError = "the radius of curvature " + Mm(roc) + " does not fit a mirror of " +
                       Mm(in.dDiameter) + " diameter with the target conic";
        return out;
    }

    SModel m = BuildModel(in, roc, absolute);
    const std::vector<double> r = UsedReadings(in, m);
    CSurfaceProfile& profile = *m.profile;
    const std::vector<double> sigmaN = NormalSigmas(in, m);
    const bool withSigma = std::all_of(sigmaN.begin(), sigmaN.end(), [](double s) { return s > 0; });
    const SPass p = Pass(m, r, profile, withSigma ? &sigmaN : nullptr);
    // Readings far off any mirror of this radius (another unit, a wrong radius, a stray
    // value) would give figures that mean nothing.
    // The zone furthest from the median of the zones, which a stray value cannot move.
    std::vector<double> spread(r.size());
    for (size_t k = 0; k < r.size(); ++k) spread[k] = p.n[k] - m.target[k];
    std::vector<double> sorted = spread;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    size_t worst = 0;
    for (size_t k = 0; k < r.size(); ++k)
        if (!(std::abs(spread[k] - median) <= std::abs(spread[worst] - median))) worst = k;
    const double off = spread[worst] - median;
    if (!(std::abs(off) < 0.05 * roc)) {
        out.strError = "zone " + std::to_string(m.used[worst]) + ": its reading lies " + Mm(off) +
                       " from the other zones' target, more than a mirror of " + Mm(roc) +
                       " radius of curvature allows; check the readings and the radius";
        return out;
    }
    if (!std::isfinite(p.dPvWaves) || !std::isfinite(p.dRmsWaves) || !std::isfinite(p.dReference)) {
        out.strError = "the readings could not be reduced to a surface (the figures are not finite)";
        return out;
    }

    SReductionSummary& s = out.summary;
    s.dNominalRoc = roc;
    s.bRocMeasured = absolute;
    s.dRoc = absolute ? p.dReference : roc;
    s.nZonesUsed = static_cast<int>(usedCount);
    s.nZonesWithoutNull = static_cast<int>(in.zones.size() - usedCount);
    s.dPvWaves = p.dPvWaves;
    s.dRmsWaves = p.dRmsWaves;
    s.dPvNm = p.dPvWaves * in.dWavelengthNm / 2;
    s.dRmsNm = p.dRmsWaves * in.dWavelengthNm / 2;
    s.dStrehl = p.dStrehl;
    s.dStrehlMarechal = p.dStrehlMarechal;
    s.dConic = p.dConic;
    s.dConicSigma = p.dConicSigma;
    s.dAiryRadius = AiryRadius(m.dLambda, roc, in.dDiameter);

    // The Couder reference balances the worst transverse aberrations on either side.
    std::vector<double> y(r.size()), weight(r.size());
    for (size_t k = 0; k < r.size(); ++k) {
        y[k] = p.n[k] - m.target[k];
        weight[k] = m.rho[k] / roc;
    }
    const double couderRef = CouderReference(y, weight);
    s.dReference = TargetReading(m, p.dReference, p.dCentre, 0.0);
    s.dCouderReference = TargetReading(m, couderRef, p.dCentre, 0.0);
    const double bandScale = in.eKind == EReadingKind::kFixedSourceKnife ? 2.0 : 1.0;
    auto surface = [&](double h) {
        const double t = h * h / (H * H);
        return (profile.Height(h) - p.fit[0] - p.fit[1] * t) * kNmPerMm;
    };
    auto band = [&](double h) { return h > 0 ? bandScale * roc * s.dAiryRadius / h : INFINITY; };

    size_t k = 0;
    for (size_t i = 0; i < in.zones.size(); ++i) {
        const SZoneReading& z = in.zones[i];
        SZoneResult row;
        row.dRadius = z.dRadius;
        row.dReading = z.bHasNull ? z.dReading : kNaN;
        row.dSigma = z.dSigma;
        row.bHasNull = z.bHasNull;
        row.dTarget = TargetReading(m, couderRef, p.dCentre, z.dRadius);
        row.dBandHalfWidth = band(z.dRadius);
        if (z.bHasNull) {
            row.dNormal = p.n[k];
            row.dLongitudinal = y[k] - couderRef;
            row.dLateral = row.dLongitudinal * z.dRadius / roc;
            row.dCouderRatio = row.dLateral / s.dAiryRadius;
            row.dSurfaceNm = surface(z.dRadius);
            s.dMaxCouderRatio = std::max(s.dMaxCouderRatio, std::abs(row.dCouderRatio));
            ++k;
        } else {
            row.dNormal = row.dLongitudinal = row.dLateral = row.dCouderRatio = kNaN;
            row.dSurfaceNm = kNaN;
        }
        out.zones.push_back(row);
    }
    // Both criteria ask for |lateral| within the Airy radius once the reference is free.
    s.bMilliesLacroixPass = s.dMaxCouderRatio <= 1.0;

    const int samples = std::clamp(in.nProfileSamples, 2, 100000);
    out.profile.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        SProfileSample ps;
        ps.dRadius = m.h0 + (H - m.h0) * i / (samples - 1);
        ps.dSurfaceNm = surface(ps.dRadius);
        ps.dWavefrontWaves = 2 * ps.dSurfaceNm / in.dWavelengthNm;
        ps.dTarget = TargetReading(m, couderRef, p.dCentre, ps.dRadius);
        ps.dBandHalfWidth = band(ps.dRadius);
        out.profile.push_back(ps);
    }

    std::vector<double> rms, pv, conic, strehl, ref;
    if (in.nMonteCarlo > 0 && withSigma) {
        std::mt19937_64 engine(in.nSeed);
        std::vector<double> draw(r.size());
        for (int d = 0; d < in.nMonteCarlo; ++d) {
            for (size_t j = 0; j < r.size(); ++j)
                draw[j] = r[j] + in.zones[m.used[j]].dSigma * Gaussian(engine);
            const SPass q = Pass(m, draw, profile, &sigmaN);
            // A draw that leaves the mirrors the readings can describe counts as none.
            if (!std::isfinite(q.dRmsWaves) || !std::isfinite(q.dPvWaves) ||
                !std::isfinite(q.dConic) || !std::isfinite(q.dReference))
                continue;
            rms.push_back(q.dRmsWaves);
            pv.push_back(q.dPvWaves);
            conic.push_back(q.dConic);
            strehl.push_back(q.dStrehl);
            ref.push_back(q.dReference);
        }
    }
    if (in.nMonteCarlo > 0 && withSigma && 2 * static_cast<int>(rms.size()) > in.nMonteCarlo) {
        SReductionSigma& g = out.sigma;
        g.bValid = true;
        g.nDraws = static_cast<int>(rms.size());
        g.dRmsWaves = StdDev(rms);
        g.dPvWaves = StdDev(pv);
        g.dConic = StdDev(conic);
        g.dStrehl = StdDev(strehl);
        g.dRoc = StdDev(ref);
        g.dRms95Waves = Percentile95(rms);
        g.dPv95Waves = Percentile95(pv);
        s.dConicSigma = g.dConic;
        s.bConicSigmaFromReadings = true;
    }
    out.bOk = true;
    return out;
}
