// The mirror under test as geometric optics: the conic surface with zonal figure errors on it,
// its normals, and where each zone nulls for the two kinds of tester.
//
// Distances along the axis count from the mirror's vertex, positive away from the mirror; h is
// the radius of a point on the mirror. All lengths are millimetres.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A rotationally symmetric raised (positive height) or turned-down (negative) zone: a smooth
// bump of the given full width centred on the given radius, zero outside it.
struct SZoneError {
    double dRadius = 0.0;    // mm, centre of the zone
    double dWidth = 0.0;     // mm, full width of the bump
    double dHeightNm = 0.0;  // nm, height at the zone's centre
};

struct SMirrorShape {
    double dDiameter = 150.0;  // mm
    double dRoc = 2400.0;      // mm, radius of curvature at the centre
    double dConic = -1.0;      // 0 sphere, -1 paraboloid
    // Raised or turned-down zones, each added to the conic (none: a perfect conic).
    std::vector<SZoneError> zoneErrors;
};

// Reads "R:W:NM" (zone radius mm, full width mm, height nm) as the command line gives it.
std::optional<SZoneError> ParseZoneError(const std::string& text, std::string* error);

// The surface at one radius: its sag and unit normal in the meridional plane (radial and axial
// components, the axial one towards the tester), and the radial component divided by h, which
// stays finite at the centre where both vanish.
struct SSurfacePoint {
    double dSag = 0.0;
    double dNormalH = 0.0;
    double dNormalZ = 1.0;
    double dNormalHPerH = 0.0;
};

// Direction of the ray from an axial source at `source` after its reflection at radius h (surface
// p): the radial part divided by h (finite at the centre) and the axial part.
struct SReflectedRay {
    double dRadialPerH = 0.0;
    double dAxial = 0.0;
};
inline SReflectedRay ReflectRay(double h, const SSurfacePoint& p, double source) {
    // Incoming direction (h, z - S), reflected about the unit normal: d - 2 (d . n) n.
    const double dz = p.dSag - source;
    const double dn = h * p.dNormalH + dz * p.dNormalZ;
    return {1 - 2 * dn * p.dNormalHPerH, dz - 2 * dn * p.dNormalZ};
}

class CMirrorOptics {
public:
    explicit CMirrorOptics(const SMirrorShape& shape);

    // Nothing when the mirror can be traced over its whole aperture; else why not.
    static std::optional<std::string> Check(const SMirrorShape& shape);

    const SMirrorShape& Shape() const { return m_shape; }
    double Radius() const { return m_shape.dDiameter / 2; }

    // Sag of the conic alone, and of the whole surface (conic plus figure error).
    double ConicSag(double h) const;
    double Sag(double h) const;
    // dz/dh of the whole surface.
    double Slope(double h) const;
    // The figure error and its slope, in mm.
    double Error(double h) const;
    double ErrorSlope(double h) const;

    SSurfacePoint Surface(double h) const;

    // Where the normal at radius h meets the axis: z + h / z'. The moving-source tester nulls
    // zone h with the knife here, since its light retraces the normals.
    double NormalAxisPoint(double h) const;
    double MovingSourceNull(double h) const { return NormalAxisPoint(h); }

    // Where the ray from an axial source at `source`, reflected at radius h, crosses the axis.
    // With the source fixed there, the knife nulls zone h at this position.
    double ReflectedAxisCrossing(double h, double source) const;
    double FixedSourceNull(double h, double source) const {
        return ReflectedAxisCrossing(h, source);
    }

private:
    SMirrorShape m_shape;
};
