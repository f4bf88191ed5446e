// The optical path of the knife-edge test's light over the mirror: the phase of the field on the
// mirror (the pupil) that the wave-optics renderer transforms to the knife plane.
//
// Lengths in mm; (x, y) a point of the mirror seen from the tester, x to the right in the picture
// (across the knife edge), y downwards; positions along the axis count from the mirror's vertex.
#pragma once

#include "MirrorOptics.h"

class CPupilPhase {
public:
    explicit CPupilPhase(const CMirrorOptics& optics) : m_optics(optics) {}

    // The height of the surface at (x, y), the whole figure as it stands on the stand (conic,
    // zones, astigmatism, turned by the rotation): the one place where the mirror's figure
    // enters the wave optics.
    double Sag(double x, double y) const;

    // The path of the light from the source at `source` on the axis, reflected at (x, y) and going
    // to the knife point at `knife` on the axis, minus the path of the light reflected at the
    // vertex. With the source riding on the knife this is twice the distance from the knife point
    // to the surface less the same at the vertex: twice the surface's departure from the sphere
    // about the knife point through the vertex, with the sign of a longer path. The ray reflected
    // at (x, y) crosses the knife plane where u = knife x dW/dx, to first order.
    double PathDifference(double x, double y, double knife, double source) const {
        return PathDifferenceAt(x * x + y * y, Sag(x, y), knife, source);
    }
    // The same from the squared radius and the sag, which do not change while the tester moves.
    static double PathDifferenceAt(double rho2, double sag, double knife, double source) {
        return Leg(rho2, sag, knife) + Leg(rho2, sag, source);
    }

private:
    // Distance from the axial point at p to the surface point (rho, sag), less p: written without
    // the difference of two nearly equal lengths of about p.
    static double Leg(double rho2, double sag, double p);

    const CMirrorOptics& m_optics;
};
