/*
 * Builds a wavefront map from a knife-edge reduction by turning its radial profile about the axis.
 * Failed or incomplete reductions are refused before any pixel is computed. Each pixel in the
 * pupil is converted to a radius in mm, looked up in the profile and, if asked, given astigmatism;
 * the rest keep the zero that means no data. The pupil geometry must be set first, since the pupil
 * test and the coordinates both read it.
 */
#include "WavefrontMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "FringeZernike.h"

// Compares squared distances, so no root is needed. Both edges belong to the pupil: a pixel
// exactly on the obstruction's radius still counts.
bool SWavefrontMap::InPupil(int col, int row) const {
    const double dx = col - dCenterX, dy = row - dCenterY;
    const double r2 = dx * dx + dy * dy;
    return r2 <= dRadiusPx * dRadiusPx &&
           !(dObstructionRadiusPx > 0 && r2 < dObstructionRadiusPx * dObstructionRadiusPx);
}

std::optional<std::string> PartialTestProblem(const SReductionSummary& summary) {
    if (VerdictIsFinal(summary)) return std::nullopt;
    const std::vector<int>& missing = summary.zonesWithoutNull;
    std::string zones;
    // Zones 2 and 5 give "2, 5"; the plural forms below follow the same count.
    for (size_t i = 0; i < missing.size(); ++i) zones += (i ? ", " : "") + std::to_string(missing[i]);
    return "the test is incomplete: " + std::string(missing.size() == 1 ? "zone " : "zones ") + zones +
           (missing.size() == 1 ? " has" : " have") +
           " no null, so the surface beside them is not measured; accept the reduction over the zones with a "
           "null first";
}

double ProfileWavesAt(const std::vector<SProfileSample>& profile, double h) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Written with negations so that a NaN radius also returns NaN instead of reaching the search.
    if (profile.size() < 2 || !(h >= profile.front().dRadius) || !(h <= profile.back().dRadius))
        return kNaN;
    const auto it = std::lower_bound(profile.begin(), profile.end(), h,
                                     [](const SProfileSample& s, double v) { return s.dRadius < v; });
    // Only h equal to the first radius gets here, and that sample has no predecessor to
    // interpolate from.
    if (it == profile.begin()) return it->dWavefrontWaves;
    const SProfileSample& b = *it;
    const SProfileSample& a = *(it - 1);
    const double t = b.dRadius > a.dRadius ? (h - a.dRadius) / (b.dRadius - a.dRadius) : 0.0;
    return a.dWavefrontWaves + t * (b.dWavefrontWaves - a.dWavefrontWaves);
}

bool WavefrontFromReduction(const SReductionInput& input, const SReductionResult& result,
                            const SWavefrontSettings& settings, SWavefrontMap* map,
                            std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!result.bOk) return fail("the readings could not be reduced: " + result.strError);
    if (result.profile.size() < 2) return fail("the reduction holds no surface profile");
    if (auto partial = PartialTestProblem(result.summary)) return fail(*partial);
    const int n = settings.nGridSize;
    if (n < kMinWavefrontGrid || n > kMaxWavefrontGrid)
        return fail("the grid size must be " + std::to_string(kMinWavefrontGrid) + " to " +
                    std::to_string(kMaxWavefrontGrid) + ", not " + std::to_string(n));
    SWavefrontMap m;
    m.nCols = m.nRows = n;
    m.waves.assign(static_cast<size_t>(n) * n, 0.0);
    // The pupil a pixel and a half inside the grid's edge, so every pixel of it is whole.
    m.dCenterX = m.dCenterY = (n - 1) / 2.0;
    // A grid of 256 has its centre at 127.5 and a radius of 126, so the pupil spans 1.5 to 253.5.
    m.dRadiusPx = (n - 1) / 2.0 - 1.5;
    const double H = input.dDiameter / 2;
    m.dObstructionRadiusPx = input.dObstruction > 0 ? m.dRadiusPx * input.dObstruction / input.dDiameter : 0.0;
    m.dDiameter = input.dDiameter;
    m.dRoc = result.summary.dRoc;
    m.dLambdaNm = input.dWavelengthNm;
    m.bNulled = true;
    const double h0 = result.profile.front().dRadius, hEnd = result.profile.back().dRadius;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            if (!m.InPupil(col, row)) continue;
            const double x = m.PupilX(col), y = m.PupilY(row);
            const double rho = std::sqrt(x * x + y * y);
            // Pixels beyond the profile's ends take its end value, since ProfileWavesAt would
            // return NaN there. If the profile stops at 98 mm on a mirror of radius 100, a pixel
            // at 99 reads the value at 98.
            const double h = std::clamp(rho * H, h0, hEnd);
            double w = ProfileWavesAt(result.profile, h);
            if (settings.astigmatism[0] != 0 || settings.astigmatism[1] != 0) {
                // y points down in the map, so the angle turns clockwise as seen in the picture.
                const double theta = std::atan2(y, x);
                w += settings.astigmatism[0] * FringeZernike(4, rho, theta) +
                     settings.astigmatism[1] * FringeZernike(5, rho, theta);
            }
            // An exact zero is "no data" to the readers; a value that small is none anyway.
            if (w == 0.0) w = 1e-12;
            m.At(col, row) = w;
        }
    }
    *map = std::move(m);
    return true;
}
