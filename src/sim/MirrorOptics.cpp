#include "MirrorOptics.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double kNmPerMm = 1e6;

bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

}  // namespace

std::optional<SZoneError> ParseZoneError(const std::string& text, std::string* error) {
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    SZoneError z;
    if (b == std::string::npos || text.find(':', b + 1) != std::string::npos ||
        !ParseNumber(text.substr(0, a), &z.dRadius) ||
        !ParseNumber(text.substr(a + 1, b - a - 1), &z.dWidth) ||
        !ParseNumber(text.substr(b + 1), &z.dHeightNm)) {
        if (error) *error = "zone error '" + text + "' is not RADIUS:WIDTH:NM (three numbers)";
        return std::nullopt;
    }
    if (z.dRadius < 0 || z.dWidth <= 0) {
        if (error) *error = "zone error '" + text + "' needs a radius >= 0 and a width > 0";
        return std::nullopt;
    }
    return z;
}

CMirrorOptics::CMirrorOptics(const SMirrorShape& shape) : m_shape(shape) {}

std::optional<std::string> CMirrorOptics::Check(const SMirrorShape& shape) {
    if (!(shape.dDiameter > 0) || !std::isfinite(shape.dDiameter))
        return "the mirror diameter must be a positive number of mm";
    if (!(shape.dRoc > 0) || !std::isfinite(shape.dRoc))
        return "the radius of curvature must be a positive number of mm";
    if (!std::isfinite(shape.dConic)) return "the conic constant must be a number";
    const double rim = shape.dDiameter / 2;
    if (rim >= shape.dRoc) return "the mirror is wider than its radius of curvature allows";
    // A conic with (1 + K) h^2 >= R^2 turns vertical before the rim.
    if ((1 + shape.dConic) * rim * rim >= 0.99 * shape.dRoc * shape.dRoc)
        return "the conic surface turns vertical within the mirror's diameter";
    for (const SZoneError& z : shape.zoneErrors) {
        if (!std::isfinite(z.dRadius) || !std::isfinite(z.dWidth) ||
            !std::isfinite(z.dHeightNm) || z.dRadius < 0 || !(z.dWidth > 0))
            return "the zone error needs a radius >= 0, a width > 0 and a finite height";
    }
    if (!shape.zoneErrors.empty()) {
        // The traced normals must keep pointing back towards the axis.
        const CMirrorOptics optics(shape);
        for (int i = 1; i <= 2000; ++i) {
            const double h = rim * i / 2000.0;
            if (!(optics.Slope(h) > 0)) return "the zone error is too steep for this mirror";
        }
    }
    return std::nullopt;
}

double CMirrorOptics::ConicSag(double h) const {
    const double r = m_shape.dRoc;
    return h * h / (r + std::sqrt(r * r - (1 + m_shape.dConic) * h * h));
}

double CMirrorOptics::Error(double h) const {
    // Overlapping zones add their heights.
    double e = 0.0;
    for (const SZoneError& z : m_shape.zoneErrors) {
        const double t = h - z.dRadius;
        if (std::abs(t) >= z.dWidth / 2) continue;
        const double c = std::cos(std::numbers::pi * t / z.dWidth);
        e += z.dHeightNm / kNmPerMm * c * c;
    }
    return e;
}

double CMirrorOptics::ErrorSlope(double h) const {
    double slope = 0.0;
    for (const SZoneError& z : m_shape.zoneErrors) {
        const double t = h - z.dRadius;
        if (std::abs(t) >= z.dWidth / 2) continue;
        slope += -z.dHeightNm / kNmPerMm * std::numbers::pi / z.dWidth *
                 std::sin(2 * std::numbers::pi * t / z.dWidth);
    }
    return slope;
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
    p.dNormalHPerH = -slopePerH / norm;
    return p;
}

double CMirrorOptics::NormalAxisPoint(double h) const {
    if (h <= 0) return Sag(0) + m_shape.dRoc;
    return Sag(h) + h / Slope(h);
}

double CMirrorOptics::ReflectedAxisCrossing(double h, double source) const {
    const SSurfacePoint p = Surface(h);
    const SReflectedRay ray = ReflectRay(h, p, source);
    // The ray reaches the axis when its radial coordinate h (1 + t * radialPerH) is zero.
    return p.dSag - ray.dAxial / ray.dRadialPerH;
}
