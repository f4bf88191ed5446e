/*
 * Models a mirror as a conic plus zone bumps and astigmatism, and derives its heights, normals and
 * knife nulls. The constructor splits the zones: all-round ones are functions of the radius alone,
 * while partial ones, turned by the mirror's rotation, join the astigmatism as functions of x and
 * y. SurfaceAt adds the gradients of both parts into one normal, which ZoneNull reflects rays from
 * and Check samples for steepness. The constructor validates nothing, so a shape should pass Check
 * first.
 */
#include "MirrorOptics.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double kNmPerMm = 1e6;
constexpr double kDeg = std::numbers::pi / 180;

// The whole text must be a number: "12mm" is refused, and so are "inf" and "nan", which strtod
// itself would read. On failure *value keeps its old content.
bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The zone's bump across the radius, cos^2 over its width, and its derivative.
double Bump(const SZoneError& z, double h) {
    // A zone of radius 50, width 20 and height 100 nm gives at h = 55: t = 5, cos^2(pi/4) = 1/2,
    // so 50 nm or 5e-5 mm.
    const double t = h - z.dRadius;
    if (std::abs(t) >= z.dWidth / 2) return 0.0;
    const double c = std::cos(std::numbers::pi * t / z.dWidth);
    return z.dHeightNm / kNmPerMm * c * c;
}
double BumpSlope(const SZoneError& z, double h) {
    const double t = h - z.dRadius;
    if (std::abs(t) >= z.dWidth / 2) return 0.0;
    // The product 2 sin cos is folded into the sine of the double angle. It vanishes at t = 0 and
    // at both edges, so the slope joins the flat surroundings without a step.
    return -z.dHeightNm / kNmPerMm * std::numbers::pi / z.dWidth *
           std::sin(2 * std::numbers::pi * t / z.dWidth);
}

// A partial zone's share at angle theta (radians, on the stand): cos^2 across its span, and
// the derivative by theta.
void Taper(const SZoneError& z, double theta, double* share, double* dShare) {
    const double span = z.dSpanDeg * kDeg;
    // The remainder brings the difference into -pi to pi, so a zone may straddle the wrap of the
    // angle: theta 170 and azimuth -170 degrees differ by 340, which becomes -20.
    const double d = std::remainder(theta - z.dAzimuthDeg * kDeg, 2 * std::numbers::pi);
    // A span of zero also leaves here, before the divisions by it.
    if (std::abs(d) >= span / 2) {
        *share = *dShare = 0.0;
        return;
    }
    const double c = std::cos(std::numbers::pi * d / span);
    *share = c * c;
    *dShare = -std::numbers::pi / span * std::sin(2 * std::numbers::pi * d / span);
}

}  // namespace

// Check and ZoneNull take their shortcuts on this answer. A partial zone counts by its span, even
// when its height is zero.
bool SMirrorShape::IsRotationallySymmetric() const {
    if (astigmatism.dSurfacePvNm != 0) return false;
    for (const SZoneError& z : zoneErrors)
        if (!z.AllRound()) return false;
    return true;
}

std::optional<SZoneError> ParseZoneError(const std::string& text, std::string* error) {
    std::vector<std::string> parts;
    // Empty pieces are kept, so "50::20" or a trailing colon yields a part that the number parser
    // or the count refuses.
    for (size_t at = 0;;) {
        const size_t colon = text.find(':', at);
        parts.push_back(text.substr(at, colon == std::string::npos ? colon : colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    SZoneError z;
    const bool partial = parts.size() == 5;
    // The count is tested first, which keeps the indexing below within the vector. With three
    // parts azimuth and span stay 0, meaning all round.
    if ((parts.size() != 3 && !partial) || !ParseNumber(parts[0], &z.dRadius) ||
        !ParseNumber(parts[1], &z.dWidth) || !ParseNumber(parts[2], &z.dHeightNm) ||
        (partial && (!ParseNumber(parts[3], &z.dAzimuthDeg) || !ParseNumber(parts[4], &z.dSpanDeg)))) {
        if (error)
            *error = "zone error '" + text +
                     "' is not RADIUS:WIDTH:NM or RADIUS:WIDTH:NM:AZIMUTH:SPAN (numbers)";
        return std::nullopt;
    }
    if (z.dRadius < 0 || z.dWidth <= 0) {
        if (error) *error = "zone error '" + text + "' needs a radius >= 0 and a width > 0";
        return std::nullopt;
    }
    // A span of 0 means all round in the struct, but written out as a fifth field it is refused.
    if (partial && !(z.dSpanDeg > 0 && z.dSpanDeg <= 360)) {
        if (error) *error = "zone error '" + text + "' needs a span of more than 0, at most 360 degrees";
        return std::nullopt;
    }
    // A height that varies with angle would have no single value at the centre. Radius 50 with
    // width 100 just touches it and is refused.
    if (partial && !(z.dRadius - z.dWidth / 2 > 0)) {
        if (error) *error = "zone error '" + text + "': a zone over part of the circle must not reach the centre";
        return std::nullopt;
    }
    return z;
}

std::optional<double> ParseAstigmatismSize(const std::string& text, double wavelengthNm,
                                           std::string* error) {
    // Steps back over the trailing letters: "0.3wave" splits into "0.3" and "wave". A bare number
    // has an empty suffix and is refused.
    size_t unit = text.size();
    while (unit > 0 && std::isalpha(static_cast<unsigned char>(text[unit - 1]))) --unit;
    const std::string suffix = text.substr(unit);
    double v = 0;
    // At a wavelength of 550 nm, 0.3 wave gives 0.3 * 550 / 2 = 82.5 nm of surface.
    const bool waves = suffix == "wave" || suffix == "waves" || suffix == "w";
    if ((!waves && suffix != "nm") || !ParseNumber(text.substr(0, unit), &v) || !(v >= 0)) {
        if (error)
            *error = "astigmatism '" + text +
                     "' is not a size >= 0 in waves of the wavefront (0.3wave) or nm of the surface (80nm)";
        return std::nullopt;
    }
    // The wavefront's P-V is twice the surface's.
    return waves ? v * wavelengthNm / 2 : v;
}

CMirrorOptics::CMirrorOptics(const SMirrorShape& shape) : m_shape(shape) {
    for (SZoneError z : shape.zoneErrors) {
        if (z.AllRound()) {
            m_allRound.push_back(z);
        } else {
            // Only this copy is turned; m_shape keeps the azimuth as counted from the mirror's
            // mark.
            z.dAzimuthDeg += shape.dRotationDeg;
            m_partial.push_back(z);
        }
    }
    const double rim = shape.dDiameter / 2;
    // The term runs from -a H^2 to +a H^2 at the rim, hence the 2. For 80 nm on a 150 mm mirror, a
    // = 8e-5 / (2 * 75^2), about 7.1e-9 per mm.
    if (rim > 0) m_dAstigmatism = shape.astigmatism.dSurfacePvNm / kNmPerMm / (2 * rim * rim);
    // cos 2(theta - axis) expands into products with these two constants, so no point needs the
    // axis's cosine and sine worked out again.
    const double axis = 2 * (shape.astigmatism.dAxisDeg + shape.dRotationDeg) * kDeg;
    m_dAstigCos = std::cos(axis);
    m_dAstigSin = std::sin(axis);
}

std::optional<std::string> CMirrorOptics::Check(const SMirrorShape& shape) {
    // The negated comparison also refuses NaN. These tests come before the tracing below, which
    // takes roots and divides by R and the zone widths.
    if (!(shape.dDiameter > 0) || !std::isfinite(shape.dDiameter))
        return "the mirror diameter must be a positive number of mm";
    if (!(shape.dRoc > 0) || !std::isfinite(shape.dRoc))
        return "the radius of curvature must be a positive number of mm";
    if (!std::isfinite(shape.dConic)) return "the conic constant must be a number";
    // For K <= -1 the left side of the second test is zero or negative, so paraboloids and
    // hyperboloids are limited by the first test alone. The factor 0.99 keeps the root in Slope
    // away from zero.
    const double rim = shape.dDiameter / 2;
    if (rim >= shape.dRoc) return "the mirror is wider than its radius of curvature allows";
    // A conic with (1 + K) h^2 >= R^2 turns vertical before the rim.
    if ((1 + shape.dConic) * rim * rim >= 0.99 * shape.dRoc * shape.dRoc)
        return "the conic surface turns vertical within the mirror's diameter";
    if (!std::isfinite(shape.dRotationDeg)) return "the mirror's rotation must be a number of degrees";
    const SAstigmatism& a = shape.astigmatism;
    if (!std::isfinite(a.dSurfacePvNm) || !(a.dSurfacePvNm >= 0) || !std::isfinite(a.dAxisDeg))
        return "the astigmatism needs a size >= 0 and an axis, finite numbers";
    for (const SZoneError& z : shape.zoneErrors) {
        if (!std::isfinite(z.dRadius) || !std::isfinite(z.dWidth) ||
            !std::isfinite(z.dHeightNm) || z.dRadius < 0 || !(z.dWidth > 0))
            return "a zone error needs a radius >= 0, a width > 0 and a finite height";
        if (!std::isfinite(z.dAzimuthDeg) || !std::isfinite(z.dSpanDeg) || z.dSpanDeg < 0 ||
            z.dSpanDeg > 360)
            return "a zone error's azimuth and span must be numbers, the span 0 to 360 degrees";
        // Over part of the circle the zone's edges in angle would meet at the centre.
        if (!z.AllRound() && !(z.dRadius - z.dWidth / 2 > 0))
            return "a zone over part of the circle must not reach the mirror's centre";
    }
    // The traced normals must keep pointing back towards the axis.
    const CMirrorOptics optics(shape);
    const bool symmetric = shape.IsRotationallySymmetric();
    // The bare conic rises outwards at every radius above 0, so there is nothing to sample.
    if (shape.zoneErrors.empty() && symmetric) return std::nullopt;
    // One direction stands for all on a symmetric mirror; otherwise 72 directions, 5 degrees
    // apart, are sampled.
    const int angles = symmetric ? 1 : 72;
    for (int k = 0; k < angles; ++k) {
        const double c = std::cos(2 * std::numbers::pi * k / angles);
        const double s = std::sin(2 * std::numbers::pi * k / angles);
        // Starts at 1 because the slope of a symmetric surface is zero at the centre, where the
        // strict test would fail. On a 150 mm mirror the step is 0.0375 mm.
        for (int i = 1; i <= 2000; ++i) {
            const double h = rim * i / 2000.0;
            const SSurfacePoint2 p = optics.SurfaceAt(h * c, h * s);
            // The radial part of the normal leans inwards where the surface rises outwards.
            if (!(-(p.dNormalX * c + p.dNormalY * s) > 0))
                return symmetric ? "the zone error is too steep for this mirror"
                                 : "the figure errors are too steep for this mirror";
        }
    }
    return std::nullopt;
}

double CMirrorOptics::ConicSag(double h) const {
    const double r = m_shape.dRoc;
    // This form avoids subtracting two nearly equal numbers and needs no special case for K = -1,
    // where it gives h^2 / 2R: 75^2 / 4800 = 1.171875 mm. The root needs (1 + K) h^2 <= R^2.
    return h * h / (r + std::sqrt(r * r - (1 + m_shape.dConic) * h * h));
}

double CMirrorOptics::Error(double h) const {
    double e = 0.0;
    // Overlapping zones simply add.
    for (const SZoneError& z : m_allRound) e += Bump(z, h);
    return e;
}

double CMirrorOptics::ErrorSlope(double h) const {
    double s = 0.0;
    for (const SZoneError& z : m_allRound) s += BumpSlope(z, h);
    return s;
}

double CMirrorOptics::Sag(double h) const { return ConicSag(h) + Error(h); }

double CMirrorOptics::Slope(double h) const {
    const double r = m_shape.dRoc;
    return h / std::sqrt(r * r - (1 + m_shape.dConic) * h * h) + ErrorSlope(h);
}

SSurfacePoint CMirrorOptics::Surface(double h) const {
    SSurfacePoint p;
    p.dSag = Sag(h);
    const double slope = Slope(h);
    const double norm = std::sqrt(1 + slope * slope);
    // The surface rises away from the axis, so its normal towards the tester leans inwards.
    p.dNormalH = -slope / norm;
    p.dNormalZ = 1 / norm;
    // Near the centre the slope is h times the curvature there, 1/R for every conic.
    const double slopePerH = h > 1e-9 ? slope / h : 1 / m_shape.dRoc;
    // ReflectRay uses this ratio to give the radial direction divided by h, which it could not get
    // from dNormalH at h = 0.
    p.dNormalHPerH = -slopePerH / norm;
    return p;
}

double CMirrorOptics::NormalAxisPoint(double h) const {
    // The centre is a limit: for the conic, h / Slope(h) tends to R. A paraboloid with R = 2400
    // gives 2400 here and 2401.17 at h = 75, its sag of 1.17 added.
    if (h <= 0) return Sag(0) + m_shape.dRoc;
    return Sag(h) + h / Slope(h);
}

// The crossing has t = -1 / radialPerH, and its axial position is the sag plus t times the axial
// part. With R = 2400 and the source at 3000, the centre gives radialPerH = 1 - 2.5 = -1.5 and
// axial = 3000, so the ray crosses at 2000.
double CMirrorOptics::ReflectedAxisCrossing(double h, double source) const {
    const SSurfacePoint p = Surface(h);
    const SReflectedRay ray = ReflectRay(h, p, source);
    // The ray reaches the axis when its radial coordinate h (1 + t * radialPerH) is zero.
    return p.dSag - ray.dAxial / ray.dRadialPerH;
}

double CMirrorOptics::AstigmatismAxisOnStandDeg() const {
    return m_shape.astigmatism.dAxisDeg + m_shape.dRotationDeg;
}

double CMirrorOptics::AsymmetricError(double x, double y) const {
    // Angles count counterclockwise as the tester sees the mirror, with y downwards: Y = -y.
    const double Y = -y;
    // Uses rho^2 cos 2theta = x^2 - Y^2 and rho^2 sin 2theta = 2xY, so the astigmatism needs no
    // angle at the point.
    double e = m_dAstigmatism * ((x * x - Y * Y) * m_dAstigCos + 2 * x * Y * m_dAstigSin);
    if (!m_partial.empty()) {
        const double rho = std::hypot(x, y), theta = std::atan2(Y, x);
        for (const SZoneError& z : m_partial) {
            double share, dShare;
            Taper(z, theta, &share, &dShare);
            // A partial zone is its radial bump times its angular share, the product that
            // AsymmetricGradient differentiates; the two must change together.
            e += Bump(z, rho) * share;
        }
    }
    return e;
}

void CMirrorOptics::AsymmetricGradient(double x, double y, double* gx, double* gy) const {
    const double Y = -y;
    // The derivatives are taken by x and by the upward Y; the sign of the second is turned at the
    // end for the downward y.
    double ex = 2 * m_dAstigmatism * (x * m_dAstigCos + Y * m_dAstigSin);
    double eY = 2 * m_dAstigmatism * (-Y * m_dAstigCos + x * m_dAstigSin);
    if (!m_partial.empty()) {
        const double rho = std::hypot(x, y), theta = std::atan2(Y, x);
        // The centre has no radial direction to divide out. Partial zones that passed Check do not
        // reach it, so skipping them loses nothing.
        if (rho > 0) {
            const double c = x / rho, s = Y / rho;
            for (const SZoneError& z : m_partial) {
                double share, dShare;
                Taper(z, theta, &share, &dShare);
                // The radial slope and the tangential one, 1/rho d/dtheta.
                const double radial = BumpSlope(z, rho) * share;
                const double tangential = Bump(z, rho) * dShare / rho;
                // Turns the two slopes into x and Y parts: the radial unit vector is (c, s), the
                // tangential one (-s, c).
                ex += radial * c - tangential * s;
                eY += radial * s + tangential * c;
            }
        }
    }
    *gx = ex;
    *gy = -eY;
}

double CMirrorOptics::FigureError(double x, double y) const {
    return Error(std::hypot(x, y)) + AsymmetricError(x, y);
}

double CMirrorOptics::Sag(double x, double y) const {
    return Sag(std::hypot(x, y)) + AsymmetricError(x, y);
}

SSurfacePoint2 CMirrorOptics::SurfaceAt(double x, double y) const {
    const double rho = std::hypot(x, y);
    double gx = 0, gy = 0;
    // At the centre the symmetric gradient stays zero, which avoids 0 / 0. Elsewhere the radial
    // slope is shared out by x / rho and y / rho.
    if (rho > 0) {
        const double slopePerRho = Slope(rho) / rho;
        gx = slopePerRho * x;
        gy = slopePerRho * y;
    }
    double ax, ay;
    AsymmetricGradient(x, y, &ax, &ay);
    gx += ax;
    gy += ay;
    // A surface z = f(x, y) has the normal (-gx, -gy, 1), divided here by its length.
    const double norm = std::sqrt(1 + gx * gx + gy * gy);
    SSurfacePoint2 p;
    p.dSag = Sag(rho) + AsymmetricError(x, y);
    p.dNormalX = -gx / norm;
    p.dNormalY = -gy / norm;
    p.dNormalZ = 1 / norm;
    return p;
}

double CMirrorOptics::ZoneNull(double h, bool movingSource, double source) const {
    const double symmetric = movingSource ? MovingSourceNull(h) : FixedSourceNull(h, source);
    // The closed form suffices for a symmetric mirror, and a radius of zero has no arcs to
    // compare.
    if (m_shape.IsRotationallySymmetric() || !(h > 0)) return symmetric;
    // The arcs' points as the precise scan spreads them: evenly in angle over +-45 degrees.
    constexpr int kPoints = 180;
    struct SPair {
        double x, y;
        SSurfacePoint2 right, left;
    };
    std::vector<SPair> pairs;
    pairs.reserve(kPoints);
    for (int k = 0; k < kPoints; ++k) {
        // Midpoints of 180 steps of half a degree, from -44.75 to 44.75 degrees, so the points lie
        // evenly about the horizontal diameter.
        const double t = (-45 + 90.0 * (k + 0.5) / kPoints) * kDeg;
        const double x = h * std::cos(t), y = h * std::sin(t);
        // The surface does not depend on the knife, so each point is evaluated once and the root
        // search repeats only the reflection.
        pairs.push_back({x, y, SurfaceAt(x, y), SurfaceAt(-x, y)});
    }
    // The right side's mean crossing minus the left side's: zero where both are equally lit.
    auto imbalance = [&](double knife) {
        // A moving source sits at the knife's own position, so it shifts with each trial.
        const double s = movingSource ? knife : source;
        double sum = 0;
        for (const SPair& p : pairs)
            sum += KnifeCrossingX(p.x, p.y, p.right, knife, s) -
                   KnifeCrossingX(-p.x, p.y, p.left, knife, s);
        return sum;
    };
    // Nearly linear in the knife's position (exactly so for a fixed source): a few secant steps.
    double a = symmetric, b = symmetric + 0.01;
    double fa = imbalance(a), fb = imbalance(b);
    // Equal values would make the secant's divisor zero; the cap of 30 bounds the search if it
    // does not settle.
    for (int i = 0; i < 30 && fb != fa; ++i) {
        // With imbalances of 2 at 2400 and 1 at 2400.01 the line reaches zero at 2400.02.
        const double c = b - fb * (b - a) / (fb - fa);
        a = b;
        fa = fb;
        b = c;
        fb = imbalance(b);
        // The tolerance is relative: near 2400 mm the search stops once a step is below 2.4e-10
        // mm.
        if (std::abs(b - a) < 1e-13 * std::abs(b)) break;
    }
    return b;
}
