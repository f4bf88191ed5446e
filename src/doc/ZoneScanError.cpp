#include "ZoneScanError.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace {

// The share of (pixel^2 x bend) that is left after the scan's correction: calibrated on the
// virtual stand's zonal mirrors (scripts/precise-accuracy.sh, the calibration set).
constexpr double kRemainingShare = 0.05;

}  // namespace

void AddScanCurvatureError(const std::vector<double>& radius, double mmPerPixel,
                           std::vector<SPreciseZone>* zones) {
    if (!zones || radius.size() != zones->size() || !(mmPerPixel > 0)) return;
    // The zones with a reading, in order.
    std::vector<size_t> used;
    for (size_t z = 0; z < zones->size(); ++z)
        if ((*zones)[z].HasNull() && std::isfinite((*zones)[z].dRoc)) used.push_back(z);
    if (used.size() < 4) return;
    // The second derivative of the reading over the radius (1/mm) at every inner zone used.
    std::vector<std::optional<double>> bend(used.size());
    std::vector<double> all;
    for (size_t k = 1; k + 1 < used.size(); ++k) {
        const double h0 = radius[used[k - 1]], h1 = radius[used[k]], h2 = radius[used[k + 1]];
        const double r0 = (*zones)[used[k - 1]].dRoc, r1 = (*zones)[used[k]].dRoc,
                     r2 = (*zones)[used[k + 1]].dRoc;
        if (!(h1 > h0 && h2 > h1)) continue;
        bend[k] = ((r2 - r1) / (h2 - h1) - (r1 - r0) / (h1 - h0)) / ((h2 - h0) / 2);
        all.push_back(*bend[k]);
    }
    if (all.empty()) return;
    const auto middle = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
    std::nth_element(all.begin(), middle, all.end());
    const double conic = *middle;
    for (size_t k = 0; k < used.size(); ++k) {
        if (!bend[k]) continue;
        SPreciseZone& zone = (*zones)[used[k]];
        // A flat stretch or a two-step bound already covers more than this.
        if (zone.nFlags & (kPreciseFlatNull | kPreciseFewSteps)) continue;
        const double extra = kRemainingShare * mmPerPixel * mmPerPixel * std::abs(*bend[k] - conic);
        zone.dSigma = std::hypot(zone.dSigma, extra);
    }
}
