// A zone's right-minus-left brightness difference to a fraction of a grey level: sampled on
// the circle of the zone's true radius (not one truncated to whole pixels), interpolated
// bilinearly between pixel centres of the raw sums (not the integer levels).
#pragma once

#include <optional>

class CIntensityBitmap;

// The mean brightness on the arcs within 45 degrees of the horizontal right of the centre
// minus the mean on the mirrored arcs left of it, in grey levels of one frame (the unit of
// the mean brightness): positive when the right side is brighter. (cx, cy) and rho in pixels,
// pixel centres at whole numbers. Nothing without frames, for a radius that is not positive,
// or when the circle reaches past the picture.
std::optional<double> PreciseZoneDifference(const CIntensityBitmap& image, double cx, double cy,
                                            double rho);
