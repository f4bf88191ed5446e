// The surface profile's integration of slopes and the aperture's area-weighted points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "reduce/SurfaceProfile.h"

TEST(SurfaceProfile, SlopeLinearInHSquaredIntegratesExactlyIncludingTheEnds) {
    // q = a + b h^2 everywhere; e = integral of q h dh from h0 = (a u + b u^2 / 2) / 2 - same at
    // h0.
    const double a = 3e-7, b = -2e-10, h0 = 12, H = 100;
    const std::vector<double> radius = {20, 31, 47, 66, 90};
    CSurfaceProfile p(radius, {}, h0, H, EInterpolation::kLinearInH2);
    std::vector<double> q;
    for (double h : radius) q.push_back(a + b * h * h);
    p.SetSlopes(q);
    auto exact = [&](double h) {
        const double u = h * h, u0 = h0 * h0;
        return (a * (u - u0) + b * (u * u - u0 * u0) / 2) / 2;
    };
    for (double h : {12.0, 15.0, 20.0, 40.0, 89.9, 95.0, 100.0})
        EXPECT_NEAR(p.Height(h), exact(h), 1e-15) << h;
    std::vector<double> e;
    p.HeightsAtPoints(&e);
    const SAperturePoints& pts = p.Points();
    ASSERT_EQ(e.size(), pts.h.size());
    double area = 0, second = 0;
    for (size_t i = 0; i < pts.h.size(); ++i) {
        EXPECT_NEAR(e[i], exact(pts.h[i]), 1e-15);
        area += pts.w[i];
        second += pts.w[i] * pts.h[i] * pts.h[i];
    }
    EXPECT_NEAR(area, (H * H - h0 * h0) / 2, 1e-9);
    EXPECT_NEAR(pts.dArea, area, 1e-9);
    EXPECT_NEAR(second, (std::pow(H, 4) - std::pow(h0, 4)) / 4, 1e-3);
    // The ends and every knot are among the points, so the extremes there are seen.
    for (double h : {h0, 20.0, 66.0, H})
        EXPECT_NE(std::find(pts.h.begin(), pts.h.end(), h), pts.h.end()) << h;
    // The best fit of a + b (h/H)^2 leaves exactly the h^4 part's residual.
    std::vector<double> residual;
    const std::vector<double> c = FitEvenPowers(pts, e, H, 2, &residual);
    for (double r : residual) EXPECT_NEAR(r, 0.0, 1e-15);
    EXPECT_NEAR(c[2], b / 4 * std::pow(H, 4), 1e-12);
}

TEST(SurfaceProfile, ZoneSlopeHoldsEachZonesSlopeToItsEdges) {
    const std::vector<double> radius = {25, 60, 80};
    // Edges at 50 and 70.7; the first zone reaches down to h0, the last out to the rim.
    CSurfaceProfile p(radius, {0, 50, 70.7, 0}, 0, 100, EInterpolation::kZoneSlope);
    p.SetSlopes({1e-6 / 25, -2e-6 / 60, 3e-6 / 80});
    EXPECT_NEAR(p.Height(0), 0, 1e-18);
    EXPECT_NEAR(p.Height(50), 50e-6, 1e-15);
    EXPECT_NEAR(p.Height(60), 50e-6 - 20e-6, 1e-15);
    EXPECT_NEAR(p.Height(70.7), 50e-6 - 2 * 20.7e-6, 1e-15);
    EXPECT_NEAR(p.Height(100), 50e-6 - 2 * 20.7e-6 + 3 * 29.3e-6, 1e-15);
    // Without edges the boundaries lie halfway between the radii.
    CSurfaceProfile mid(radius, {}, 0, 100, EInterpolation::kZoneSlope);
    mid.SetSlopes({1e-6 / 25, -2e-6 / 60, 3e-6 / 80});
    EXPECT_NEAR(mid.Height(42.5), 42.5e-6, 1e-15);
}
