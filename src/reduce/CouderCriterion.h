// The Couder criterion and the Millies-Lacroix band: transverse aberrations at focus judged
// against the Airy disc, with the reference chosen so that the worst zones on either side
// weigh the same.
#pragma once

#include <vector>

// Airy disc radius 1.22 lambda f / D (lengths in mm, f = R / 2).
double AiryRadius(double wavelengthMm, double roc, double diameter);

// The reference c that makes max + min of the transverse aberrations (y[k] - c) * weight[k]
// zero (Texereau's choice). Since both fall as c grows, it is also the c that makes the
// largest |(y[k] - c) * weight[k]| smallest: the readings fit a band of half-width
// tolerance / weight[k] around the target shifted by c exactly when they fit it around this one.
double CouderReference(const std::vector<double>& y, const std::vector<double>& weight);

// Whether one shift c puts every y[k] within halfWidth[k] of the target: the intervals
// [y - halfWidth, y + halfWidth] have a point in common.
bool FitsBand(const std::vector<double>& y, const std::vector<double>& halfWidth);
