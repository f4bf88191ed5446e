#include "ReductionPass.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "TesterGeometry.h"

namespace {

constexpr double kMmPerNm = 1e-6;

// The fixed source's position on the readings' scale: where it stood, or for knife readings
// without one at the centre of curvature.
double SourceOnScale(const SReductionModel& m, double centre) {
    return m.source ? *m.source : centre;
}
// Its distance from the mirror. Readings that are not distances put the centre at R.
double SourceDistance(const SReductionModel& m, double centre) {
    const double s = SourceOnScale(m, centre);
    return m.bAbsolute ? s : m.dRoc + (s - centre);
}

bool Traced(const SReductionModel& m) {
    return m.eKind == EReadingKind::kFixedSourceKnife ||
           (m.eKind == EReadingKind::kFixedSourceMidpoint && m.source);
}

// Normal intercepts of the readings r (zones used), the centre of curvature where it is now.
void ToNormal(const SReductionModel& m, const std::vector<double>& r, double centre,
              std::vector<double>* n) {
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

// A first centre of curvature from the halving rule, for the passes to start from.
double FirstCentre(const SReductionModel& m, const std::vector<double>& r) {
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
SReadingsConic FitReadings(const SReductionModel& m, const std::vector<double>& n,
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
            rss += w * res * res;
        }
        const Eigen::Vector2d step = jtj.ldlt().solve(jtr);
        c += step(0);
        k = std::min(k + step(1), limit);
        if (std::abs(step(0)) < 1e-10 && std::abs(step(1)) < 1e-9) break;
    }
    out.dCentre = c;
    out.dConic = k;
    // Without standard errors the zones' scatter about the conic gives the error. With them,
    // readings that scatter more than their errors explain are no conic to that precision: the
    // misfit (reduced chi-square above 1) widens the error, so a zonal surface never reads as
    // a well-determined conic.
    const double dof = static_cast<double>(n.size()) - 2;
    double scale = dof > 0 ? rss / dof : 0.0;
    if (sigmaN) scale = std::max(scale, 1.0);
    out.dConicSigma = std::sqrt(std::max(jtj.inverse()(1, 1) * scale, 0.0));
    return out;
}

// Best-fit conic of the surface: e ~ a + z(h; R', K) - z(h; R, K_target), area-weighted over
// the aperture like the best-fit reference, by Gauss-Newton in (a, R', K). To lowest order
// this is the fit of the h^4 term, K = K_target + 8 R^3 c4, as the reduction sheets do it;
// the exact sag keeps it true for fast mirrors far from the target, whose h^6 terms would
// bias the h^4 fit, and the free R' for readings whose centre lies off the given radius.
double FitConic(const SReductionModel& m, const SAperturePoints& pts,
                const std::vector<double>& e) {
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
            const Eigen::Vector3d x(1.0, -u * (1 + roc / s) * rs * rs * m.dRoc,
                                    u * u / (2 * s) * rs * rs);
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

}  // namespace

SReductionModel BuildReductionModel(const SReductionInput& in, double roc, bool absolute) {
    SReductionModel m;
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
    m.profile.emplace(m.rho, edges, m.h0, m.H, in.eInterpolation, in.bHoldEnds);
    for (double h : m.profile->Points().h) m.pointSag.push_back(ConicSag(h, roc, in.dTargetConic));
    return m;
}

std::vector<double> UsedZoneReadings(const SReductionInput& in, const SReductionModel& m) {
    std::vector<double> r;
    r.reserve(m.used.size());
    for (size_t i : m.used) r.push_back(in.zones[i].dReading);
    return r;
}

double TargetReading(const SReductionModel& m, double reference, double centre, double h) {
    const double sag = ConicSag(h, m.dRoc, m.dTargetConic);
    const double normal = reference - m.dTargetConic * sag;
    if (!Traced(m)) return normal;
    const double s = SourceOnScale(m, centre), dist = SourceDistance(m, centre);
    const double d = KnifeFromNormal(h, sag, dist, normal - s);
    return m.eKind == EReadingKind::kFixedSourceMidpoint ? s + d / 2 : s + d;
}

SReductionPass ReductionPass(const SReductionModel& m, const std::vector<double>& r,
                             CSurfaceProfile& profile, const std::vector<double>* sigmaN) {
    SReductionPass p;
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
