#include "TesterGeometry.h"

#include <cmath>

double ConicSag(double h, double roc, double k) {
    return h * h / (roc + std::sqrt(roc * roc - (1 + k) * h * h));
}

double ConicSlope(double h, double roc, double k) {
    return h / std::sqrt(roc * roc - (1 + k) * h * h);
}

double ConicNormalIntercept(double h, double roc, double k) {
    return roc - k * ConicSag(h, roc, k);
}

double KnifeFromNormal(double h, double z, double source, double n) {
    // On the axis the trace degenerates; the mirror equation 1/s + 1/s' = 2/R is its limit.
    if (std::abs(h) < 1e-9) {
        const double s = source - z;
        return 2 * s * n / (s - n);
    }
    // Unit normal from the surface point (h, z) towards its axis point (0, source + n).
    const double nh = -h, nz = source + n - z;
    const double len = std::hypot(nh, nz);
    const double uh = nh / len, uz = nz / len;
    // The ray from the source to the surface point, reflected about the normal.
    const double dh = h, dz = z - source;
    const double dot = dh * uh + dz * uz;
    const double rh = dh - 2 * dot * uh, rz = dz - 2 * dot * uz;
    // It reaches the axis where its radial coordinate h + t rh vanishes.
    return (z - source) - h / rh * rz;
}

double NormalFromKnife(double h, double z, double source, double d) {
    const double toSource = std::hypot(h, source - z);
    const double toKnife = std::hypot(h, source + d - z);
    return d * toSource / (toSource + toKnife);
}
