// The surface error of a mirror from its zones' slope errors: the slope carried between the
// zone radii by the chosen interpolation and integrated from the obstruction's edge outwards,
// with the aperture's area-weighted points for the fits and the figures.
#pragma once

#include <vector>

#include "ReductionInput.h"

// Points across the annulus [h0, H] with weights of the area element h dh, exact for the
// polynomials in h the profile is made of, plus every segment's ends at weight 0 so that the
// extremes at the rim, the obstruction and the knots are seen.
struct SAperturePoints {
    std::vector<double> h;
    std::vector<double> w;
    double dArea = 0.0;  // sum of w: (H^2 - h0^2) / 2
};

class CSurfaceProfile {
public:
    // radius: the knots, increasing, within [h0, H]; edges: the zones' edges for kZoneSlope
    // (size radius + 1, or empty for halfway between the radii). The points depend on the
    // knots only, so one profile serves every set of slopes at the same radii.
    CSurfaceProfile(const std::vector<double>& radius, const std::vector<double>& edges, double h0,
                    double H, EInterpolation interpolation, bool holdEnds = false);

    const SAperturePoints& Points() const { return m_points; }

    // Sets the slopes: q[k] is the surface slope error at radius[k] divided by that radius.
    void SetSlopes(const std::vector<double>& q);
    // Height of the surface error at h, 0 at the obstruction's edge h0 (mm).
    double Height(double h) const;
    // Heights at every aperture point, in the order of Points().
    void HeightsAtPoints(std::vector<double>* e) const;

private:
    std::vector<double> m_radius;
    double m_h0, m_H;
    EInterpolation m_eInterpolation;
    bool m_bHoldEnds = false;  // kLinearInH2: the end zones' q held out to h0 and H
    // Breakpoints of the piecewise polynomial and the height at each.
    std::vector<double> m_knotH;
    std::vector<double> m_knotQ;  // kLinearInH2: q at each breakpoint
    std::vector<double> m_knotE;
    std::vector<double> m_zoneSlope;  // kZoneSlope: the slope (not per h) of every zone
    SAperturePoints m_points;
    std::vector<int> m_pointSegment;  // the segment of every point
};

// Least-squares fit of f by sum c_j (h / H)^(2 j), j = 0 .. degree, over the aperture points,
// area-weighted. Returns the coefficients; *residual, when given, gets f minus the fit.
std::vector<double> FitEvenPowers(const SAperturePoints& points, const std::vector<double>& f,
                                  double H, int degree, std::vector<double>* residual);
