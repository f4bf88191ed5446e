#include "ZoneScanGeometry.h"

#include <cmath>
#include <cstdint>

double ZoneScanSampledRadius(int r) {
    // The same offsets as ZoneDifference: one degree as 3.14159 / 180, mirrored into the four
    // quadrants, so one quadrant's 45 distances give the mean of all 180.
    double sum = 0;
    for (int i = 1; i <= 45; ++i) {
        const double theta = i * (3.14159 / 180.0);
        const auto dx = static_cast<int64_t>(r * std::cos(theta));
        const auto dy = static_cast<int64_t>(r * std::sin(theta));
        sum += std::sqrt(static_cast<double>(dx * dx + dy * dy));
    }
    return sum / 45;
}
