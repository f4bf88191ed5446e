#include "SurfaceProfile.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Gauss-Legendre nodes and weights of order 8 on [-1, 1]: exact for polynomials to degree 15.
constexpr std::array<double, 8> kGaussX = {
    -0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
    0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
constexpr std::array<double, 8> kGaussW = {
    0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
    0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
// Segments longer than this share of the aperture are split: the Strehl integrand oscillates
// with the wavefront, and the extremes of the profile are read at the points.
constexpr double kLongestPiece = 1.0 / 32;

}  // namespace

CSurfaceProfile::CSurfaceProfile(const std::vector<double>& radius,
                                 const std::vector<double>& edges, double h0, double H,
                                 EInterpolation interpolation, bool holdEnds)
    : m_radius(radius), m_h0(h0), m_H(H), m_eInterpolation(interpolation), m_bHoldEnds(holdEnds) {
    const size_t n = radius.size();
    if (interpolation == EInterpolation::kZoneSlope) {
        // Each zone's slope reaches its edges; the first zone's down to the obstruction and
        // the last zone's out to the rim, whatever edges the zones were given.
        m_knotH.assign(n + 1, 0.0);
        m_knotH[0] = h0;
        m_knotH[n] = H;
        for (size_t k = 1; k < n; ++k) {
            const bool known =
                edges.size() == n + 1 && edges[k] > radius[k - 1] && edges[k] < radius[k];
            m_knotH[k] = known ? edges[k] : (radius[k - 1] + radius[k]) / 2;
        }
    } else {
        m_knotH.reserve(n + 2);
        m_knotH.push_back(h0);
        m_knotH.insert(m_knotH.end(), radius.begin(), radius.end());
        m_knotH.push_back(H);
    }

    // The aperture points, segment by segment between every breakpoint and zone radius.
    std::vector<double> cuts = m_knotH;
    cuts.insert(cuts.end(), radius.begin(), radius.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t s = 0; s + 1 < cuts.size(); ++s) {
        const double a = cuts[s], b = cuts[s + 1];
        if (!(b > a)) continue;
        m_points.h.push_back(a);
        m_points.w.push_back(0.0);
        const int pieces =
            std::max(1, static_cast<int>(std::ceil((b - a) / ((H - h0) * kLongestPiece))));
        const double step = (b - a) / pieces;
        for (int i = 0; i < pieces; ++i) {
            const double mid = a + step * (i + 0.5);
            for (size_t g = 0; g < kGaussX.size(); ++g) {
                const double h = mid + step / 2 * kGaussX[g];
                m_points.h.push_back(h);
                m_points.w.push_back(step / 2 * kGaussW[g] * h);
            }
        }
    }
    m_points.h.push_back(H);
    m_points.w.push_back(0.0);
    m_points.dArea = (H * H - h0 * h0) / 2;

    // The points rise, so their segments follow in one pass.
    m_pointSegment.resize(m_points.h.size());
    size_t seg = 0;
    for (size_t i = 0; i < m_points.h.size(); ++i) {
        while (seg + 2 < m_knotH.size() && m_points.h[i] >= m_knotH[seg + 1]) ++seg;
        m_pointSegment[i] = static_cast<int>(seg);
    }
    m_knotE.assign(m_knotH.size(), 0.0);
    m_knotQ.assign(m_knotH.size(), 0.0);
}

void CSurfaceProfile::SetSlopes(const std::vector<double>& q) {
    const size_t n = m_radius.size();
    if (m_eInterpolation == EInterpolation::kZoneSlope) {
        m_zoneSlope.resize(n);
        for (size_t k = 0; k < n; ++k) m_zoneSlope[k] = q[k] * m_radius[k];
        m_knotE[0] = 0.0;
        for (size_t k = 0; k < n; ++k)
            m_knotE[k + 1] = m_knotE[k] + m_zoneSlope[k] * (m_knotH[k + 1] - m_knotH[k]);
        return;
    }
    // q linear in u = h^2; at the ends along the outermost segments of the zones.
    auto extrapolate = [&](size_t i, size_t j, double h) {
        const double ui = m_radius[i] * m_radius[i], uj = m_radius[j] * m_radius[j];
        return q[i] + (h * h - ui) * (q[j] - q[i]) / (uj - ui);
    };
    m_knotQ[0] = n >= 2 && !m_bHoldEnds ? extrapolate(0, 1, m_h0) : q[0];
    for (size_t k = 0; k < n; ++k) m_knotQ[k + 1] = q[k];
    m_knotQ[n + 1] = n >= 2 && !m_bHoldEnds ? extrapolate(n - 2, n - 1, m_H) : q[n - 1];
    // e = integral of q h dh = 1/2 integral of q du: the trapezoid in u is exact.
    m_knotE[0] = 0.0;
    for (size_t j = 0; j + 1 < m_knotH.size(); ++j) {
        const double du = m_knotH[j + 1] * m_knotH[j + 1] - m_knotH[j] * m_knotH[j];
        m_knotE[j + 1] = m_knotE[j] + du * (m_knotQ[j] + m_knotQ[j + 1]) / 4;
    }
}

namespace {

// Height within segment j of the breakpoints at h.
double SegmentHeight(EInterpolation interpolation, const std::vector<double>& knotH,
                     const std::vector<double>& knotQ, const std::vector<double>& knotE,
                     const std::vector<double>& zoneSlope, size_t j, double h) {
    if (interpolation == EInterpolation::kZoneSlope)
        return knotE[j] + zoneSlope[j] * (h - knotH[j]);
    const double u0 = knotH[j] * knotH[j], u1 = knotH[j + 1] * knotH[j + 1];
    const double t = h * h - u0;
    const double dq = u1 > u0 ? (knotQ[j + 1] - knotQ[j]) / (u1 - u0) : 0.0;
    return knotE[j] + (t * knotQ[j] + t * t * dq / 2) / 2;
}

}  // namespace

double CSurfaceProfile::Height(double h) const {
    const auto it = std::upper_bound(m_knotH.begin(), m_knotH.end(), h);
    size_t j = it == m_knotH.begin() ? 0 : static_cast<size_t>(it - m_knotH.begin()) - 1;
    j = std::min(j, m_knotH.size() - 2);
    return SegmentHeight(m_eInterpolation, m_knotH, m_knotQ, m_knotE, m_zoneSlope, j, h);
}

void CSurfaceProfile::HeightsAtPoints(std::vector<double>* e) const {
    e->resize(m_points.h.size());
    for (size_t i = 0; i < m_points.h.size(); ++i)
        (*e)[i] = SegmentHeight(m_eInterpolation, m_knotH, m_knotQ, m_knotE, m_zoneSlope,
                                static_cast<size_t>(m_pointSegment[i]), m_points.h[i]);
}

std::vector<double> FitEvenPowers(const SAperturePoints& points, const std::vector<double>& f,
                                  double H, int degree, std::vector<double>* residual) {
    const int m = degree + 1;
    // The normal equations in t = (h / H)^2, which keeps them well scaled.
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(m, m);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(m);
    std::vector<double> pw(static_cast<size_t>(2 * m));
    for (size_t i = 0; i < points.h.size(); ++i) {
        const double w = points.w[i];
        if (w == 0.0) continue;
        const double t = points.h[i] * points.h[i] / (H * H);
        pw[0] = 1.0;
        for (size_t p = 1; p < pw.size(); ++p) pw[p] = pw[p - 1] * t;
        for (int r = 0; r < m; ++r) {
            b(r) += w * pw[static_cast<size_t>(r)] * f[i];
            for (int c = 0; c < m; ++c) a(r, c) += w * pw[static_cast<size_t>(r + c)];
        }
    }
    const Eigen::VectorXd x = a.ldlt().solve(b);
    std::vector<double> coef(static_cast<size_t>(m));
    for (int r = 0; r < m; ++r) coef[static_cast<size_t>(r)] = x(r);
    if (residual) {
        residual->resize(f.size());
        for (size_t i = 0; i < f.size(); ++i) {
            const double t = points.h[i] * points.h[i] / (H * H);
            double v = 0.0;
            for (int r = m - 1; r >= 0; --r) v = v * t + coef[static_cast<size_t>(r)];
            (*residual)[i] = f[i] - v;
        }
    }
    return coef;
}
