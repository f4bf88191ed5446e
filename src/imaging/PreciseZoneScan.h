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

// The two halves of a zone apart. A point on the vertical diameter (the one along the knife's
// edge) reflects its ray in the plane through the axis and itself, so the ray crosses the knife
// plane on the edge's line whatever the knife's distance: those points stay at the brightness
// every point of the zone has at its null. Off that diameter the shading is odd across it, so
// the arcs within 45 degrees of the vertical, above and below the centre, keep that brightness
// on average too (above and below together also cancel the tilt an astigmatism gives them).
// Each half against them nulls where its own rays meet the edge: its own reading, which the
// right-minus-left difference splits between the two.
struct SZoneHalves {
    double dRight = 0.0;  // right arcs minus the vertical arcs, grey levels of one frame
    double dLeft = 0.0;   // the vertical arcs minus the left arcs, so both rise as right - left
};
// Nothing as for PreciseZoneDifference. The same blur correction as PreciseZoneDifference.
std::optional<SZoneHalves> PreciseZoneHalves(const CIntensityBitmap& image, double cx, double cy, double rho);
