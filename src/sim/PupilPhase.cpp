#include "PupilPhase.h"

#include <cmath>

double CPupilPhase::Sag(double x, double y) const { return m_optics.Sag(x, y); }

double CPupilPhase::Leg(double rho2, double sag, double p) {
    // sqrt(rho^2 + (p - z)^2) - p = (rho^2 + z^2 - 2 p z) / (sqrt(rho^2 + (p - z)^2) + p)
    const double dz = p - sag;
    return (rho2 + sag * sag - 2 * p * sag) / (std::sqrt(rho2 + dz * dz) + p);
}
