// A Couder mask for a mirror: the zone edges from a number of zones and a rule, each zone's two
// windows left and right of the centre on the horizontal diameter, and the bridges of card left
// between neighbouring windows, all in mm on the mirror, to be printed 1:1.
#pragma once

#include <vector>

#include "reduce/ReductionInput.h"

enum class EMaskRule {
    kEqualArea,   // every zone the same area: edge k at sqrt(h0^2 + (H^2 - h0^2) k / N)
    kEqualWidth,  // every zone the same width
};

struct SMaskWindow {
    double dInner = 0.0, dOuter = 0.0;  // mm, the window's radii (the zone less half a bridge)
    double dHalfAngleDeg = 0.0;         // either side of the horizontal
};

struct SCouderMask {
    double dDiameter = 0.0;
    double dObstruction = 0.0;
    std::vector<double> edges;   // mm, N + 1, from the obstruction's edge to the rim
    std::vector<double> radii;   // mm, each zone's radius by the zone-radius rule
    std::vector<SMaskWindow> windows;  // one per zone; drawn on both sides
    double dBridge = 0.0;        // mm of card between neighbouring windows
};

// Zones 1 .. 40; the obstruction smaller than the mirror. Bridges of `bridge` mm, windows
// opening `halfAngleDeg` either side of the horizontal.
SCouderMask MakeCouderMask(double diameter, double obstruction, int zones, EMaskRule rule,
                           EZoneRadius radiusRule, double bridge = 2.0, double halfAngleDeg = 20.0);
