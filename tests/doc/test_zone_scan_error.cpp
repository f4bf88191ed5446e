// The scan's remaining error where the readings bend from zone to zone.
#include <gtest/gtest.h>

#include <cmath>

#include "doc/ZoneScanError.h"

namespace {

std::vector<SPreciseZone> Readings(const std::vector<double>& radius, double (*null)(double)) {
    std::vector<SPreciseZone> zones;
    for (double h : radius) zones.push_back({null(h), 1e-4, 0});
    return zones;
}

}  // namespace

TEST(ZoneScanError, OnlyWhereTheReadingsBend) {
    std::vector<double> radius;
    for (int z = 0; z < 30; ++z) radius.push_back(10 + 2.0 * z);
    // A paraboloid of 1200 mm: its readings bend alike everywhere, nothing is added.
    auto smooth = Readings(radius, [](double h) { return 1200 + h * h / 2400; });
    AddScanCurvatureError(radius, 0.2, &smooth);
    for (const SPreciseZone& z : smooth) EXPECT_NEAR(z.dSigma, 1e-4, 1e-9);

    // The same with a raised zone around 40 mm: the zones on its flanks get more, the others
    // what they had; a zone without a null, a flat one and a bounded one are left as they are.
    auto zonal = Readings(radius, [](double h) {
        return 1200 + h * h / 2400 + 0.3 * std::exp(-(h - 40) * (h - 40) / 20);
    });
    zonal[2].nFlags = kPreciseNoNull;
    zonal[25].nFlags = kPreciseFlatNull;
    zonal[25].dSigma = 0.05;
    AddScanCurvatureError(radius, 0.2, &zonal);
    EXPECT_GT(zonal[15].dSigma, 1.05e-4);  // 40 mm: 0.05 x 0.2^2 x 0.03 widens 1e-4 by 6e-5
    EXPECT_NEAR(zonal[28].dSigma, 1e-4, 1e-7);
    EXPECT_EQ(zonal[2].dSigma, 1e-4);
    EXPECT_EQ(zonal[25].dSigma, 0.05);
}
