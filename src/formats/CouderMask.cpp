/*
 * Lays out the zone edges from the obstruction to the rim, then gives each zone its radius and its
 * window. Two neighbouring windows each give up half a bridge at the edge they share. The zone
 * radii come from the full edges, so the bridge width does not shift them.
 */
#include "CouderMask.h"

#include <algorithm>
#include <cmath>

SCouderMask MakeCouderMask(double diameter, double obstruction, int zones, EMaskRule rule,
                           EZoneRadius radiusRule, double bridge, double halfAngleDeg) {
    SCouderMask m;
    m.dDiameter = diameter;
    m.dObstruction = obstruction;
    m.dBridge = bridge;
    zones = std::clamp(zones, 1, 40);
    const double H = diameter / 2, h0 = std::clamp(obstruction / 2, 0.0, H);
    // N zones have N + 1 edges. By equal area, a 200 mm mirror without obstruction and with 4
    // zones gets 0, 50, 70.7, 86.6 and 100 mm.
    for (int k = 0; k <= zones; ++k) {
        const double t = static_cast<double>(k) / zones;
        m.edges.push_back(rule == EMaskRule::kEqualArea ? std::sqrt(h0 * h0 + (H * H - h0 * h0) * t)
                                                        : h0 + (H - h0) * t);
    }
    for (int k = 0; k < zones; ++k) {
        const double inner = m.edges[k], outer = m.edges[k + 1];
        m.radii.push_back(ZoneRadius(inner, outer, radiusRule));
        SMaskWindow w;
        // No bridge inside the first zone's inner edge or beyond the rim: the card ends there.
        w.dInner = k == 0 ? inner : inner + bridge / 2;
        w.dOuter = k + 1 == zones ? outer : outer - bridge / 2;
        // A zone narrower than its bridges would get its edges crossed; it becomes a window of
        // zero width at its middle, so windows and zones still match by index.
        if (w.dOuter < w.dInner) w.dOuter = w.dInner = (inner + outer) / 2;
        w.dHalfAngleDeg = halfAngleDeg;
        m.windows.push_back(w);
    }
    return m;
}
