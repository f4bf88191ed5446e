#include "DiffractionLimit.h"

#include <algorithm>
#include <cmath>

namespace {

// The share of the blur, times the readings' slope, that covers three standard errors of the
// largest errors seen (see the header).
constexpr double kShareOfBlur = 0.12;

}  // namespace

double KnifeBlur(double roc, const STesterOptics& optics) {
    if (!optics.Known() || !(roc > 0)) return 0.0;
    return optics.dWavelengthNm * 1e-6 * roc / optics.dSlitWidth;
}

std::vector<double> DiffractionSigmas(const std::vector<double>& radii,
                                      const std::vector<double>& readings,
                                      const std::vector<double>& sigmas, double roc,
                                      const STesterOptics& optics) {
    const size_t n = std::min({radii.size(), readings.size(), sigmas.size()});
    std::vector<double> sigma(n, 0.0);
    const double blur = KnifeBlur(roc, optics);
    if (!(blur > 0)) return sigma;
    // The slopes between neighbouring zones that both have a reading, at the pair's middle.
    struct SSlope {
        double dAt, dSlope;
    };
    std::vector<SSlope> slopes;
    for (size_t i = 0, last = n; i < n; ++i) {
        if (!std::isfinite(readings[i])) continue;
        if (last < n && radii[i] > radii[last]) {
            const double noise = 2 * std::hypot(sigmas[i], sigmas[last]);
            const double change = std::max(0.0, std::abs(readings[i] - readings[last]) - noise);
            slopes.push_back({(radii[i] + radii[last]) / 2, change / (radii[i] - radii[last])});
        }
        last = i;
    }
    if (slopes.empty()) return sigma;
    for (size_t z = 0; z < n; ++z) {
        if (!std::isfinite(readings[z])) continue;
        double steepest = 0;
        for (const SSlope& s : slopes)
            if (std::abs(s.dAt - radii[z]) <= blur) steepest = std::max(steepest, s.dSlope);
        // Within the blur of the rim the outermost pair counts too, wherever it lies.
        if (radii[z] + blur >= radii[n - 1]) steepest = std::max(steepest, slopes.back().dSlope);
        sigma[z] = kShareOfBlur * blur * steepest;
    }
    return sigma;
}
