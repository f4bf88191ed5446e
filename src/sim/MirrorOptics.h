// The mirror under test as geometric optics: the conic surface with zonal figure errors and
// astigmatism, its normals, and where each zone nulls for the two kinds of tester.
//
// Distances along the axis count from the mirror's vertex, positive away from the mirror; h is
// the radius of a point on the mirror. A point on the mirror as the tester sees it is (x, y) mm
// from its centre, x to the right and y downwards as in the camera's picture; angles on the
// mirror count counterclockwise as the tester sees it, from the right-hand end of the
// horizontal diameter (the one the knife's zones are read along). All lengths are millimetres.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A raised (positive height) or turned-down (negative) zone: a smooth bump of the given full
// width centred on the given radius, zero outside it. All round the mirror, or only over part
// of the circle (fading in and out as cos^2 over its span), as a zone polished into one side.
struct SZoneError {
    double dRadius = 0.0;    // mm, centre of the zone
    double dWidth = 0.0;     // mm, full width of the bump
    double dHeightNm = 0.0;  // nm, height at the zone's centre
    // Degrees: the middle of the part of the circle it covers, on the mirror (from its mark),
    // and that part's full width; a span of 0 is all round.
    double dAzimuthDeg = 0.0;
    double dSpanDeg = 0.0;
    bool AllRound() const { return !(dSpanDeg > 0); }
};

// Astigmatism: a·ρ²·cos 2(θ − θa) added to the sag.
struct SAstigmatism {
    // nm, the surface's P-V of the term over the aperture, 2|a|H²; the wavefront's is twice it.
    double dSurfacePvNm = 0.0;
    double dAxisDeg = 0.0;  // θa on the mirror, degrees from its mark: where the term is highest
};

struct SMirrorShape {
    double dDiameter = 150.0;  // mm
    double dRoc = 2400.0;      // mm, radius of curvature at the centre
    double dConic = -1.0;      // 0 sphere, -1 paraboloid
    std::vector<SZoneError> zoneErrors;
    SAstigmatism astigmatism;
    // Degrees the mirror is turned on the stand: its mark stands this far counterclockwise
    // from the right-hand end of the horizontal diameter. Turns every feature of the mirror
    // that is not round with it.
    double dRotationDeg = 0.0;
    // Conic and all-round zones only: the symmetric nulls below are the whole truth.
    bool IsRotationallySymmetric() const;
};

// Reads "R:W:NM" (zone radius mm, full width mm, height nm) as the command line gives it, or
// "R:W:NM:AZ:SPAN" for a zone over part of the circle (degrees).
std::optional<SZoneError> ParseZoneError(const std::string& text, std::string* error);
// Reads a size of astigmatism as "0.3wave" (wavefront P-V in waves of `wavelengthNm`; "w" and
// "waves" too) or "80nm" (surface P-V) and gives the surface P-V in nm.
std::optional<double> ParseAstigmatismSize(const std::string& text, double wavelengthNm,
                                           std::string* error);

// The surface at one radius: its sag and unit normal in the meridional plane (radial and axial
// components, the axial one towards the tester), and the radial component divided by h, which
// stays finite at the centre where both vanish.
struct SSurfacePoint {
    double dSag = 0.0;
    double dNormalH = 0.0;
    double dNormalZ = 1.0;
    double dNormalHPerH = 0.0;
};

// The surface at a point (x, y): its sag and the unit normal towards the tester, components
// along x, y (the picture's axes) and the axis.
struct SSurfacePoint2 {
    double dSag = 0.0;
    double dNormalX = 0.0;
    double dNormalY = 0.0;
    double dNormalZ = 1.0;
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

// Where the ray from the source's centre, on the axis at `source`, reflected at mirror point
// (x, y) of surface p, crosses the knife's plane at `knife`: its coordinate along x, the one
// a blade whose edge runs along y cuts. The full reflection in three dimensions: the incoming
// direction d = (x, y, z - S) turns into d - 2 (d . n) n. Not finite when the ray runs parallel
// to the plane.
inline double KnifeCrossingX(double x, double y, const SSurfacePoint2& p, double knife,
                             double source) {
    const double dz = p.dSag - source;
    const double dn = x * p.dNormalX + y * p.dNormalY + dz * p.dNormalZ;
    const double rx = x - 2 * dn * p.dNormalX;
    const double rz = dz - 2 * dn * p.dNormalZ;
    return x + (knife - p.dSag) * rx / rz;
}

class CMirrorOptics {
public:
    explicit CMirrorOptics(const SMirrorShape& shape);

    // Nothing when the mirror can be traced over its whole aperture; else why not.
    static std::optional<std::string> Check(const SMirrorShape& shape);

    const SMirrorShape& Shape() const { return m_shape; }
    double Radius() const { return m_shape.dDiameter / 2; }

    // --- The rotationally symmetric part: the conic and the zones that go all round.
    // Sag of the conic alone, and of the symmetric surface (conic plus all-round zones).
    double ConicSag(double h) const;
    double Sag(double h) const;
    // dz/dh of the symmetric surface.
    double Slope(double h) const;
    // The all-round zones' error and its slope, in mm.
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

    // --- The whole surface, as it stands on the stand (turned by the rotation).
    // Sag at (x, y), and the figure error there: everything beyond the conic (zones and
    // astigmatism), in mm.
    double Sag(double x, double y) const;
    double FigureError(double x, double y) const;
    // The sag and the unit normal at (x, y) from the surface's gradient in both directions.
    SSurfacePoint2 SurfaceAt(double x, double y) const;
    // a of a·ρ²·cos 2(θ − θa) in mm⁻¹, and θa on the stand (the mirror's axis plus its
    // rotation), degrees.
    double AstigmatismCoefficient() const { return m_dAstigmatism; }
    double AstigmatismAxisOnStandDeg() const;

    // Where the knife nulls zone h as the zone scan sees it: the knife position at which the
    // rays of the zone's right arcs (within 45 degrees of the horizontal) cross the knife plane
    // on average where those of the mirrored left arcs do, so that both sides are equally
    // bright. The moving source rides with the knife; a fixed one stands at `source`. For a
    // rotationally symmetric mirror this is MovingSourceNull or FixedSourceNull exactly.
    double ZoneNull(double h, bool movingSource, double source) const;

private:
    // The gradient (d/dx, d/dy) of the figure error beyond the symmetric part.
    void AsymmetricGradient(double x, double y, double* gx, double* gy) const;
    double AsymmetricError(double x, double y) const;

    SMirrorShape m_shape;
    std::vector<SZoneError> m_allRound;  // the zones of the symmetric part
    std::vector<SZoneError> m_partial;   // the others, their azimuths on the stand
    double m_dAstigmatism = 0.0;         // a, mm^-1
    double m_dAstigCos = 1.0, m_dAstigSin = 0.0;  // cos and sin of 2 θa on the stand
};
