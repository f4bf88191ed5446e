// The part of a precise reading's error that no single zone's steps show: the scan samples a
// zone's circle by bilinear interpolation, which blurs across the circle over about a pixel.
// Where the readings bend from zone to zone (the flank of a zonal error), the difference
// curves across the circle and the blur moves the null; the scan takes out most of it, not
// all.
#pragma once

#include <vector>

#include "PreciseReadings.h"

// Widens dSigma of every zone with a null by the scan's remaining error at that zone, from
// the bend of the readings there against their neighbours' (radius[z] in mm, increasing;
// mmPerPixel the mirror's scale in the picture). The bend a conic has everywhere is taken
// out as the median over the zones, so a smooth mirror of any conic gets almost nothing.
void AddScanCurvatureError(const std::vector<double>& radius, double mmPerPixel,
                           std::vector<SPreciseZone>* zones);
