// Where the classic zone scan really looks: ZoneDifference samples a circle of r pixels at
// offsets r cos and r sin of 1..45 degrees, each truncated toward zero, so its points lie a
// little inside the circle. Reductions of classic readings need that radius, not r.
#pragma once

// Mean distance from the centre of the 180 points ZoneDifference samples on a circle of r pixels.
double ZoneScanSampledRadius(int r);
