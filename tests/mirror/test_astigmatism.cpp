// The astigmatism fit on radii that follow the turned tests' law exactly, and with errors
// whose spread the σ must cover; the surface map that joins it to the symmetric profile.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "mirror/Astigmatism.h"
#include "mirror/SurfaceMap.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kR = 2400, kH = 75;

// R(φ) = R0 − 2R²a cos 2(θa + φ) for wavefront P-V `waves` of 550 nm at the axis.
double LawRoc(double waves, double axisDeg, double phiDeg) {
    const double a = waves * 550e-6 / (4 * kH * kH);
    return kR - 2 * kR * kR * a * std::cos(2 * (axisDeg + phiDeg) * kDeg);
}

double AxisError(double a, double b) { return std::abs(std::remainder(a - b, 180.0)); }

}  // namespace

TEST(Astigmatism, RecoversSizeAndAxisFromThreeOrMoreOrientations) {
    struct Case {
        double waves, axis;
        std::vector<double> orientations;
    } cases[] = {
        {0.1, 0, {0, 60, 120}},         {0.3, 35, {0, 60, 120}},    {0.5, 170, {0, 60, 120}},
        {0.25, 80, {0, 45, 90, 135}},   {0.4, 10, {30, 100, 200}},  {0.2, 120, {0, 60, 120, 180, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.waves << " wave at " << c.axis);
        std::vector<SOrientedRoc> tests;
        for (double phi : c.orientations) tests.push_back({phi, LawRoc(c.waves, c.axis, phi), 0.001});
        const SAstigmatismFit f = FitAstigmatism(tests, 2 * kH, 550);
        ASSERT_TRUE(f.bOk) << f.strError;
        EXPECT_TRUE(f.bAxisDetermined);
        EXPECT_NEAR(f.dWavefrontPvWaves, c.waves, 1e-9);
        EXPECT_NEAR(f.dSurfacePvNm, c.waves * 550 / 2, 1e-6);
        EXPECT_LT(AxisError(f.dAxisDeg, c.axis), 1e-6);
        EXPECT_GE(f.dAxisDeg, 0);
        EXPECT_LT(f.dAxisDeg, 180);
        EXPECT_NEAR(f.dMeanRoc, kR, 1e-9);
        EXPECT_GT(f.dWavefrontPvSigmaWaves, 0);
    }
    // 0° and 180° are one orientation: cos 2φ repeats.
    const SAstigmatismFit same = FitAstigmatism({{0, 2400.01, 0.001}, {180, 2400.02, 0.001}}, 150, 550);
    EXPECT_FALSE(same.bOk);
    EXPECT_NE(same.strError.find("two orientations"), std::string::npos);
}

// Two orientations tell only a least size: 90 degrees apart, a·|cos 2(θa + φ1)|; the axis stays
// unknown, and a mirror whose axis lies midway shows nothing.
TEST(Astigmatism, TwoOrientationsGiveALeastSizeAndNoAxis) {
    for (double axis : {0.0, 20.0, 45.0}) {
        SCOPED_TRACE(axis);
        const SAstigmatismFit f = FitAstigmatism(
            {{0, LawRoc(0.4, axis, 0), 0.001}, {90, LawRoc(0.4, axis, 90), 0.001}}, 2 * kH, 550);
        ASSERT_TRUE(f.bOk) << f.strError;
        EXPECT_FALSE(f.bAxisDetermined);
        EXPECT_EQ(f.nOrientations, 2);
        EXPECT_NEAR(f.dWavefrontPvWaves, 0.4 * std::abs(std::cos(2 * axis * kDeg)), 1e-9);
    }
}

// The σ covers the spread of the fit over many draws of the radii's errors; with more tests
// than parameters a scatter larger than the tests' own errors enters it.
TEST(Astigmatism, SigmaCoversTheSpreadOfTheFit) {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> noise(0, 0.002);
    const std::vector<double> phis = {0, 60, 120};
    std::vector<double> sizes, axes;
    SAstigmatismFit one;
    for (int draw = 0; draw < 2000; ++draw) {
        std::vector<SOrientedRoc> tests;
        for (double phi : phis) tests.push_back({phi, LawRoc(0.3, 35, phi) + noise(rng), 0.002});
        const SAstigmatismFit f = FitAstigmatism(tests, 2 * kH, 550);
        sizes.push_back(f.dWavefrontPvWaves);
        axes.push_back(f.dAxisDeg);
        one = f;
    }
    auto spread = [](const std::vector<double>& v) {
        double m = 0, s = 0;
        for (double x : v) m += x / v.size();
        for (double x : v) s += (x - m) * (x - m) / (v.size() - 1);
        return std::sqrt(s);
    };
    EXPECT_NEAR(one.dWavefrontPvSigmaWaves, spread(sizes), 0.1 * spread(sizes));
    EXPECT_NEAR(one.dAxisSigmaDeg, spread(axes), 0.1 * spread(axes));
    EXPECT_FALSE(one.bSigmaFromScatter);

    // Six tests whose radii scatter ten times their stated errors.
    std::vector<SOrientedRoc> tests;
    for (int i = 0; i < 6; ++i) {
        const double phi = 30.0 * i;
        tests.push_back({phi, LawRoc(0.3, 35, phi) + (i % 2 ? 0.01 : -0.01), 0.001});
    }
    const SAstigmatismFit f = FitAstigmatism(tests, 2 * kH, 550);
    EXPECT_TRUE(f.bSigmaFromScatter);
    EXPECT_GT(f.dResidualRms, 0.005);
    EXPECT_GT(f.dWavefrontPvSigmaWaves, 10 * one.dWavefrontPvSigmaWaves / 2);
}

// As many tests as the fit has parameters: it passes through every radius, so no scatter is
// seen (not a scatter of 0); and radii without their own standard errors then give no σ at all.
TEST(Astigmatism, NoScatterSeenAndNoErrorsKnownGiveNoFigures) {
    for (const std::vector<double>& phis : {std::vector<double>{0, 90}, std::vector<double>{0, 60, 120}}) {
        SCOPED_TRACE(phis.size());
        std::vector<SOrientedRoc> known, unknown;
        for (double phi : phis) {
            known.push_back({phi, LawRoc(0.3, 35, phi), 0.001});
            unknown.push_back({phi, LawRoc(0.3, 35, phi), 0.0});
        }
        const SAstigmatismFit k = FitAstigmatism(known, 2 * kH, 550);
        ASSERT_TRUE(k.bOk) << k.strError;
        EXPECT_TRUE(std::isnan(k.dResidualRms));
        EXPECT_GT(k.dWavefrontPvSigmaWaves, 0);
        const SAstigmatismFit u = FitAstigmatism(unknown, 2 * kH, 550);
        ASSERT_TRUE(u.bOk) << u.strError;
        EXPECT_NEAR(u.dWavefrontPvWaves, k.dWavefrontPvWaves, 1e-9);
        EXPECT_TRUE(std::isnan(u.dWavefrontPvSigmaWaves));
        EXPECT_TRUE(std::isnan(u.dSurfacePvSigmaNm));
        if (u.bAxisDetermined) {
            EXPECT_TRUE(std::isnan(u.dAxisSigmaDeg));
        }
    }
    // One test more than the parameters: the scatter is seen, and stands in for the errors.
    std::vector<SOrientedRoc> four;
    for (double phi : {0.0, 45.0, 90.0, 135.0}) four.push_back({phi, LawRoc(0.3, 35, phi) + phi * 1e-5, 0.0});
    const SAstigmatismFit f = FitAstigmatism(four, 2 * kH, 550);
    EXPECT_TRUE(std::isfinite(f.dResidualRms));
    EXPECT_TRUE(std::isfinite(f.dWavefrontPvSigmaWaves));
}

TEST(SurfaceMap, JoinsTheSymmetricProfileAndTheAstigmatism) {
    std::vector<SProfileSample> profile;
    for (int i = 0; i <= 65; ++i) {
        SProfileSample p;
        p.dRadius = 10 + i;
        p.dSurfaceNm = 20 * std::cos(p.dRadius / 10);
        profile.push_back(p);
    }
    SAstigmatismFit fit = FitAstigmatism(
        {{0, LawRoc(0.4, 30, 0), 0.001}, {60, LawRoc(0.4, 30, 60), 0.001}, {120, LawRoc(0.4, 30, 120), 0.001}},
        2 * kH, 550);
    ASSERT_TRUE(fit.bOk);
    const CSurfaceModel m(profile, 150, 20, &fit);
    ASSERT_TRUE(m.HasAstigmatism());
    // Along the axis the surface is 55 nm higher at the rim, across it as much lower.
    const double c = std::cos(30 * kDeg), s = std::sin(30 * kDeg);
    EXPECT_NEAR(m.SurfaceNm(75 * c, 75 * s), 20 * std::cos(7.5) + 55, 1e-6);
    EXPECT_NEAR(m.SurfaceNm(-75 * s, 75 * c), 20 * std::cos(7.5) - 55, 1e-6);
    EXPECT_NEAR(m.SurfaceNm(40, 0), 20 * std::cos(4.0) + 55 * (40.0 / 75) * (40.0 / 75) * std::cos(60 * kDeg), 1e-3);
    EXPECT_TRUE(std::isnan(m.SurfaceNm(3, 3)));    // the obstruction
    EXPECT_TRUE(std::isnan(m.SurfaceNm(80, 0)));   // beyond the rim
    const auto along = m.ProfileAtAngle(30, 151);
    ASSERT_EQ(along.radius.size(), 151u);
    EXPECT_NEAR(along.radius.front(), -75, 1e-12);
    EXPECT_NEAR(along.nm.back(), 20 * std::cos(7.5) + 55, 1e-6);
    EXPECT_NEAR(along.nm.front(), along.nm.back(), 1e-6);  // both ends of the diameter alike
    double lo, hi;
    m.Range(&lo, &hi);
    // At least the rim's extremes along and across the axis; at most both parts' extremes.
    EXPECT_GE(hi, 20 * std::cos(7.5) + 55 - 1e-9);
    EXPECT_LE(lo, 20 * std::cos(7.5) - 55 + 1e-9);
    EXPECT_LE(hi, 20 + 55);
    EXPECT_GE(lo, -20 - 55);
    const std::vector<double> grid = m.Grid(40);
    ASSERT_EQ(grid.size(), 1600u);
    EXPECT_TRUE(std::isnan(grid[0]));                 // the corner lies off the mirror
    EXPECT_TRUE(std::isfinite(grid[20 * 40 + 35]));   // right of the centre, on it
}
