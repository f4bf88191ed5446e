/*
 * Models the mirror's surface as a radial profile plus an astigmatic term and samples it for
 * display. SurfaceNm joins the two parts and decides what lies on the mirror; the grid, the
 * diameter profile and the range all go through it, so they agree on the edge and use NaN for
 * points outside. The model is fixed once constructed.
 */
#include "SurfaceMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kNmPerMm = 1e6;
}

CSurfaceModel::CSurfaceModel(std::vector<SProfileSample> profile, double diameter, double obstruction,
                             const SAstigmatismFit* astigmatism)
    : m_profile(std::move(profile)), m_dRadius(diameter / 2), m_dInner(obstruction / 2) {
    // Without a usable fit m_dA stays 0 and the astigmatic term vanishes.
    if (astigmatism && astigmatism->bOk && astigmatism->bAxisDetermined) {
        m_dA = astigmatism->dCoefficient;
        // Twice the axis angle, in radians: an axis at 30 degrees stores the cosine and sine of
        // 60. Storing them here spares the trigonometry at each point.
        const double t = 2 * astigmatism->dAxisDeg * std::numbers::pi / 180;
        m_dCos2 = std::cos(t);
        m_dSin2 = std::sin(t);
    }
}

double CSurfaceModel::SymmetricNm(double h) const {
    if (m_profile.empty()) return NAN;
    // The end values are held constant past the profile. These two returns also guarantee that the
    // search below finds a sample with another before it, so it - 1 is valid.
    if (h <= m_profile.front().dRadius) return m_profile.front().dSurfaceNm;
    if (h >= m_profile.back().dRadius) return m_profile.back().dSurfaceNm;
    const auto it = std::lower_bound(m_profile.begin(), m_profile.end(), h,
                                     [](const SProfileSample& p, double r) { return p.dRadius < r; });
    const SProfileSample& b = *it;
    const SProfileSample& a = *(it - 1);
    const double t = b.dRadius > a.dRadius ? (h - a.dRadius) / (b.dRadius - a.dRadius) : 0.0;
    return a.dSurfaceNm + t * (b.dSurfaceNm - a.dSurfaceNm);
}

double CSurfaceModel::SurfaceNm(double x, double y) const {
    const double h = std::hypot(x, y);
    if (m_profile.empty() || h > m_dRadius + 1e-9 || h < m_dInner - 1e-9) return NAN;
    // ρ² cos 2(θ − θa) = (x² − y²) cos 2θa + 2xy sin 2θa.
    const double astig = m_dA * ((x * x - y * y) * m_dCos2 + 2 * x * y * m_dSin2) * kNmPerMm;
    return SymmetricNm(h) + astig;
}

std::vector<double> CSurfaceModel::Grid(int n) const {
    std::vector<double> out(static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(std::max(n, 0)), NAN);
    if (n < 2) return out;
    for (int r = 0; r < n; ++r) {
        // Samples sit at cell centres: with n = 2 and a radius of 100 mm, the rows are at y = 50
        // and -50.
        const double y = m_dRadius - 2 * m_dRadius * (r + 0.5) / n;
        for (int c = 0; c < n; ++c) {
            const double x = -m_dRadius + 2 * m_dRadius * (c + 0.5) / n;
            out[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c)] = SurfaceNm(x, y);
        }
    }
    return out;
}

CSurfaceModel::SDiameterProfile CSurfaceModel::ProfileAtAngle(double angleDeg, int samples) const {
    SDiameterProfile p;
    const double t = angleDeg * std::numbers::pi / 180;
    for (int i = 0; i < samples && samples > 1; ++i) {
        // Both ends are included: five samples over a 100 mm radius fall at -100, -50, 0, 50 and
        // 100. Fewer than two samples give an empty profile, which also avoids dividing by zero.
        const double s = -m_dRadius + 2 * m_dRadius * i / (samples - 1);
        p.radius.push_back(s);
        p.nm.push_back(SurfaceNm(s * std::cos(t), s * std::sin(t)));
    }
    return p;
}

void CSurfaceModel::Range(double* lo, double* hi) const {
    *lo = INFINITY;
    *hi = -INFINITY;
    // If no value is finite, as for an empty model, lo stays +infinity and hi -infinity, so
    // callers must check before scaling.
    const std::vector<double> g = Grid(121);
    for (double v : g)
        if (std::isfinite(v)) {
            *lo = std::min(*lo, v);
            *hi = std::max(*hi, v);
        }
    // The rim itself, where the astigmatism is largest.
    for (int k = 0; k < 360; ++k) {
        const double t = k * std::numbers::pi / 180;
        const double v = SurfaceNm(m_dRadius * std::cos(t), m_dRadius * std::sin(t));
        if (std::isfinite(v)) {
            *lo = std::min(*lo, v);
            *hi = std::max(*hi, v);
        }
    }
}
