// The mirror disc to a fraction of a pixel: edge points where the brightness falls from the
// disc to the background, found on many rows and columns across the disc, and the circle that
// fits them best. Needs the disc evenly lit (the knife withdrawn), as finding the mirror does.
#pragma once

#include <optional>

class CIntensityBitmap;

struct SMirrorCircle {
    double dCenterX = 0.0;  // px, image coordinates, pixel centres at whole numbers
    double dCenterY = 0.0;
    double dRadius = 0.0;
    double dResidual = 0.0;  // px, RMS distance of the edge points from the circle
    int nPoints = 0;         // edge points the circle was fitted to
};

// Starts from a rough circle (the integer frame) and searches the rim within a few pixels of
// it. Nothing when the accumulator holds no frames or the rim cannot be traced all round
// (too little contrast, the disc reaching past the picture, edge points not on one circle).
std::optional<SMirrorCircle> FitMirrorCircle(const CIntensityBitmap& image, double roughX,
                                             double roughY, double roughRadius);
