// The reduction against answers known from the optics: exact readings of perfect conics and
// of mirrors with a zonal error, from both testers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ReduceTestSupport.h"
#include "reduce/TesterGeometry.h"
#include "reduce/ZonalReduction.h"

namespace {

const char* TesterName(EExactTester t) {
    switch (t) {
        case EExactTester::kMoving: return "moving";
        case EExactTester::kMidpoint: return "midpoint";
        case EExactTester::kKnife: return "knife";
        case EExactTester::kKnifeRelative: return "knife-relative";
    }
    return "?";
}

// Where the fixed source stands: inside the centre of curvature as on the stand, except for
// relative knife readings, which the reduction takes to be made with the source there.
double SourceFor(const SMirrorShape& s, EExactTester t) {
    return t == EExactTester::kKnifeRelative ? s.dRoc : s.dRoc - 0.5;
}

SReductionResult Reduce(const SReductionInput& in) {
    const SReductionResult r = ReduceZones(in);
    EXPECT_TRUE(r.bOk) << r.strError;
    return r;
}

// The profile's peak (largest surface error) in [lo, hi]: radius and height.
std::pair<double, double> Peak(const std::vector<double>& radius, const std::vector<double>& nm,
                               double lo, double hi, double sign) {
    std::pair<double, double> best{0.0, -INFINITY};
    for (size_t i = 0; i < radius.size(); ++i)
        if (radius[i] >= lo && radius[i] <= hi && sign * nm[i] > best.second)
            best = {radius[i], sign * nm[i]};
    best.second *= sign;
    return best;
}

}  // namespace

// Perfect conics read exactly on every tester reduce to their own conic constant, and their
// surface error against a paraboloid is the true one: the interpolation between zones, linear
// in h^2, carries a conic's aberration without error of its own.
TEST(ZonalReduction, PerfectConicsReadExactlyGiveTheirConicAndTrueSurface) {
    struct Mirror {
        double d, r, k;
    } mirrors[] = {
        {150, 2400, -1.0}, {150, 2400, 0.0},  {200, 2400, -0.5}, {300, 2400, -1.0},
        {400, 3200, 0.0},  {400, 3200, -1.2}, {100, 1200, 0.3},
    };
    for (const Mirror& mirror : mirrors)
        for (EExactTester tester : {EExactTester::kMoving, EExactTester::kMidpoint,
                                    EExactTester::kKnife, EExactTester::kKnifeRelative})
            for (auto [zones, obstruction] : {std::pair{40, 20.0}, std::pair{8, 0.0}}) {
                const SMirrorShape shape = Shape(mirror.d, mirror.r, mirror.k);
                SCOPED_TRACE(testing::Message()
                             << mirror.d << " mm R " << mirror.r << " K " << mirror.k << " "
                             << TesterName(tester) << " " << zones << " zones");
                SReductionInput in =
                    ExactInput(shape, zones, obstruction, tester, SourceFor(shape, tester));
                in.nProfileSamples = 401;
                const SReductionResult r = Reduce(in);
                EXPECT_NEAR(r.summary.dConic, mirror.k, 0.003);
                EXPECT_LE(MapErrorPvWaves(r, shape, -1.0, obstruction / 2), 0.01);
                const STrueFigures truth = TrueFigures(shape, -1.0, obstruction / 2);
                EXPECT_NEAR(r.summary.dPvWaves, truth.dPvWaves, 0.01);
                EXPECT_NEAR(r.summary.dRmsWaves, truth.dRmsWaves, 0.001);
                EXPECT_NEAR(r.summary.dStrehl, truth.dStrehl, 0.002);

                // Against its own conic the mirror is perfect.
                in.dTargetConic = mirror.k;
                const SReductionResult own = Reduce(in);
                EXPECT_LE(own.summary.dPvWaves, 0.001);
                EXPECT_GE(own.summary.dStrehl, 0.9999);
                EXPECT_NEAR(own.summary.dConic, mirror.k, 0.003);
            }
}

// A sphere reduced against a paraboloid: the residual is the paraboloid's own departure from
// the best-fit sphere, h^4 / (8 R^3) less its best fit of a + b h^2: a quarter of the edge's
// departure P-V, about 1/8 wave on a 150 mm f/8.
TEST(ZonalReduction, SphereAgainstParaboloidLeavesTheSphericalAberrationResidual) {
    const SMirrorShape sphere = Shape(150, 2400, 0.0);
    SReductionInput in = ExactInput(sphere, 40, 0.0, EExactTester::kMoving, 2400);
    const SReductionResult r = Reduce(in);
    const double edge = std::pow(75.0, 4) / (8 * std::pow(2400.0, 3)) * 1e6;  // nm
    EXPECT_NEAR(r.summary.dPvNm, edge / 4, 0.01 * edge / 4);
    EXPECT_NEAR(r.summary.dPvNm / 550, 0.13, 0.005);
    // sqrt(1/180) of the edge's departure for t^2 over the area, t = (h/H)^2.
    EXPECT_NEAR(r.summary.dRmsNm, edge * std::sqrt(1.0 / 180), 0.01 * edge / 13);
    EXPECT_NEAR(r.summary.dStrehlMarechal, std::exp(-std::pow(2 * M_PI * r.summary.dRmsWaves, 2)),
                1e-12);
    EXPECT_NEAR(r.summary.dStrehl, r.summary.dStrehlMarechal, 0.01);
    // The best-fit paraboloid of a sphere has the shorter radius: R - H^2 / (4 R) (to first
    // order, the refocus that balances the h^4 term over the area).
    EXPECT_TRUE(r.summary.bRocMeasured);
    EXPECT_NEAR(r.summary.dRoc, 2400 - 75.0 * 75.0 / (4 * 2400), 0.002);
}

// A raised zone and a turned-down one on the virtual stand's optics, read exactly on 40
// zones: found where they are and nearly as high as they are. What the reduction misses is
// its interpolation between zones 1.6 mm apart across a 10 mm wide zone.
TEST(ZonalReduction, ZonalErrorRecoveredInPlaceAndHeight) {
    struct Case {
        double radius, width, nm;
    } cases[] = {{50, 10, 100}, {40, 12, -60}, {68, 10, -100}};
    for (const Case& c : cases)
        for (EExactTester tester : {EExactTester::kMoving, EExactTester::kMidpoint}) {
            SCOPED_TRACE(testing::Message()
                         << c.nm << " nm at " << c.radius << " mm, " << TesterName(tester));
            const SMirrorShape shape = Shape(150, 2400, -1.0, SZoneError{c.radius, c.width, c.nm});
            SReductionInput in = ExactInput(shape, 40, 20.0, tester, 2399.5);
            in.nProfileSamples = 1301;
            const SReductionResult r = Reduce(in);
            std::vector<double> radius, nm;
            for (const SProfileSample& p : r.profile) {
                radius.push_back(p.dRadius);
                nm.push_back(p.dSurfaceNm);
            }
            const std::vector<double> truth = TrueSurfaceNm(shape, -1.0, 10.0, radius);
            const double sign = c.nm > 0 ? 1 : -1;
            const auto found = Peak(radius, nm, c.radius - c.width, c.radius + c.width, sign);
            const auto real = Peak(radius, truth, c.radius - c.width, c.radius + c.width, sign);
            EXPECT_NEAR(found.first, real.first, 0.8);  // half the zone spacing
            EXPECT_NEAR(found.second, real.second, 0.1 * std::abs(real.second));
            EXPECT_LE(MapErrorPvWaves(r, shape, -1.0, 10.0), 0.04);
            // A surface that is no conic gives a conic estimate whose scatter shows it.
            EXPECT_GT(r.summary.dConicSigma, 0.01);
        }
}

// The same mirror on a moving-source and on a fixed-source tester, each read exactly, is the
// same surface: the fixed-source readings are traced back to the normals. The halving rule
// alone would not do on a fast mirror.
TEST(ZonalReduction, MovingAndFixedSourceReadingsGiveTheSameSurface) {
    for (const SMirrorShape& shape : {Shape(300, 2400, -1.0, SZoneError{90, 20, 80}),
                                      Shape(150, 2400, -0.6, SZoneError{60, 12, -50})}) {
        SCOPED_TRACE(testing::Message() << shape.dDiameter << " mm K " << shape.dConic);
        const double h0 = 10.0;
        const SReductionResult moving =
            Reduce(ExactInput(shape, 30, 2 * h0, EExactTester::kMoving, 0));
        for (EExactTester tester :
             {EExactTester::kMidpoint, EExactTester::kKnife, EExactTester::kKnifeRelative}) {
            SCOPED_TRACE(TesterName(tester));
            const SReductionResult fixed =
                Reduce(ExactInput(shape, 30, 2 * h0, tester, SourceFor(shape, tester)));
            double lo = INFINITY, hi = -INFINITY;
            for (size_t i = 0; i < moving.profile.size(); ++i) {
                const double d =
                    2 * (fixed.profile[i].dSurfaceNm - moving.profile[i].dSurfaceNm) / 550;
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
            EXPECT_LE(hi - lo, 0.002);
            EXPECT_NEAR(fixed.summary.dConic, moving.summary.dConic, 1e-4);
            EXPECT_NEAR(fixed.summary.dRmsWaves, moving.summary.dRmsWaves, 0.001);
            // The normals themselves. Relative knife readings place the source at the centre
            // of curvature as the zones' own conic puts it, which a zonal error moves a little.
            const double tolerance = tester == EExactTester::kKnifeRelative ? 1e-4 : 1e-6;
            for (size_t z = 0; z < moving.zones.size(); ++z)
                EXPECT_NEAR(fixed.zones[z].dLongitudinal, moving.zones[z].dLongitudinal, tolerance);
        }
    }
    // The halving rule's error on a 300 mm f/4 reaches 0.01 mm at the edge: it shows in K,
    // twenty times what the trace leaves.
    const SMirrorShape fast = Shape(300, 2400, -1.0);
    SReductionInput traced = ExactInput(fast, 30, 20, EExactTester::kMidpoint, 2399.5);
    SReductionInput halved = traced;
    halved.source.reset();
    const double tracedError = std::abs(Reduce(traced).summary.dConic + 1);
    const double halvedError = std::abs(Reduce(halved).summary.dConic + 1);
    EXPECT_LT(tracedError, 1e-4);
    EXPECT_GT(halvedError, 0.002);
}

// Readings that are distances from the mirror measure its radius of curvature; readings from
// an arbitrary zero cannot and need it given.
TEST(ZonalReduction, RadiusOfCurvatureFromAbsoluteReadingsOrGiven) {
    const SMirrorShape shape = Shape(200, 2000, -1.0);
    SReductionInput in = ExactInput(shape, 20, 0, EExactTester::kMoving, 0);
    in.roc.reset();
    SReductionResult r = Reduce(in);
    EXPECT_TRUE(r.summary.bRocMeasured);
    EXPECT_NEAR(r.summary.dNominalRoc, 2000, 1e-6);
    EXPECT_NEAR(r.summary.dRoc, 2000, 1e-6);
    EXPECT_NEAR(r.summary.dReference, 2000, 1e-6);
    EXPECT_NEAR(r.summary.dConic, -1, 1e-4);

    // A given radius 20 mm off changes the target, not what the readings say about R.
    in.roc = 1980;
    r = Reduce(in);
    EXPECT_NEAR(r.summary.dRoc, 2000, 0.05);
    EXPECT_NEAR(r.summary.dConic, -1, 0.003);

    // Relative readings: the radius must come from outside; the reported one is that.
    for (SZoneReading& z : in.zones) z.dReading -= 1999;
    in.roc.reset();
    r = ReduceZones(in);
    EXPECT_FALSE(r.bOk);
    EXPECT_NE(r.strError.find("radius of curvature"), std::string::npos) << r.strError;
    in.roc = 2000;
    r = Reduce(in);
    EXPECT_FALSE(r.summary.bRocMeasured);
    EXPECT_EQ(r.summary.dRoc, 2000);
    EXPECT_NEAR(r.summary.dReference, 1, 1e-6);
    EXPECT_NEAR(r.summary.dConic, -1, 1e-4);
}

// A zone without a null is left out of every fit, as if it were not there, and its row says
// so instead of carrying numbers.
TEST(ZonalReduction, ZonesWithoutANullAreLeftOutAndMarked) {
    const SMirrorShape shape = Shape(150, 1500, -1.0, SZoneError{40, 15, 60});
    SReductionInput in = ExactInput(shape, 12, 20, EExactTester::kMoving, 0);
    SReductionInput without = in;
    without.zones.erase(without.zones.begin() + 11);
    without.zones.erase(without.zones.begin() + 4);
    in.zones[4].bHasNull = false;
    in.zones[4].dReading = 1e6;  // the first step's ROC in a classic test: meaningless
    in.zones[11].bHasNull = false;
    in.zones[11].dReading = NAN;
    const SReductionResult r = Reduce(in), ref = Reduce(without);
    EXPECT_EQ(r.summary.nZonesUsed, 10);
    EXPECT_EQ(r.summary.nZonesWithoutNull, 2);
    EXPECT_DOUBLE_EQ(r.summary.dConic, ref.summary.dConic);
    EXPECT_DOUBLE_EQ(r.summary.dPvWaves, ref.summary.dPvWaves);
    EXPECT_DOUBLE_EQ(r.summary.dRmsWaves, ref.summary.dRmsWaves);
    ASSERT_EQ(r.zones.size(), 12u);
    for (size_t z : {4u, 11u}) {
        EXPECT_FALSE(r.zones[z].bHasNull);
        EXPECT_TRUE(std::isnan(r.zones[z].dReading));
        EXPECT_TRUE(std::isnan(r.zones[z].dLateral));
        EXPECT_TRUE(std::isnan(r.zones[z].dCouderRatio));
        EXPECT_TRUE(std::isnan(r.zones[z].dSurfaceNm));
        EXPECT_TRUE(std::isfinite(r.zones[z].dTarget));  // the target is there to plot
    }
    // Below three zones with a null nothing can be said.
    for (size_t z = 0; z < 10; ++z) in.zones[z].bHasNull = false;
    const SReductionResult none = ReduceZones(in);
    EXPECT_FALSE(none.bOk);
    EXPECT_NE(none.strError.find("fewer than three zones with a null"), std::string::npos);
}

// Texereau's reference balances the worst transverse aberrations, and the Millies-Lacroix
// band is passed exactly when every |lateral / Airy radius| is within 1 there: a 150 mm
// sphere passes at f/9.6 and fails at f/9.
TEST(ZonalReduction, CouderAndMilliesLacroixOnSpheres) {
    // The continuous minimax of |(c - h^2 / 2R) h / R| is H^3 / (8 R^2), at h = H/2 and H.
    struct Case {
        double roc;
        bool pass;
    } cases[] = {{2880, true}, {2700, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roc);
        const SMirrorShape sphere = Shape(150, c.roc, 0.0);
        for (EExactTester tester : {EExactTester::kMoving, EExactTester::kKnife}) {
            const SReductionResult r =
                Reduce(ExactInput(sphere, 40, 0, tester, SourceFor(sphere, tester)));
            EXPECT_EQ(r.summary.bMilliesLacroixPass, c.pass);
            // Equal-width zones miss the rim, where the continuous extreme lies: a little less.
            const double continuous =
                std::pow(75.0, 3) / (8 * c.roc * c.roc) / r.summary.dAiryRadius;
            EXPECT_LT(r.summary.dMaxCouderRatio, continuous);
            EXPECT_GT(r.summary.dMaxCouderRatio, 0.95 * continuous);
            EXPECT_NEAR(r.summary.dAiryRadius, 1.22 * 550e-6 * c.roc / 2 / 150, 1e-12);
            double hi = -INFINITY, lo = INFINITY;
            for (const SZoneResult& z : r.zones) {
                hi = std::max(hi, z.dCouderRatio);
                lo = std::min(lo, z.dCouderRatio);
                EXPECT_NEAR(z.dLateral, z.dLongitudinal * z.dRadius / c.roc, 1e-12);
                // Inside the band around the target exactly when within the Airy radius.
                EXPECT_EQ(std::abs(z.dReading - z.dTarget) <= z.dBandHalfWidth,
                          std::abs(z.dCouderRatio) <= 1.0);
            }
            EXPECT_NEAR(hi + lo, 0.0, 1e-9);
        }
    }
}

// The settings the results window changes: the wavelength scales the figures in waves, the
// target conic moves the reference surface.
TEST(ZonalReduction, WavelengthAndTargetConicRecompute) {
    const SMirrorShape shape = Shape(200, 2000, -0.9);
    SReductionInput in = ExactInput(shape, 20, 30, EExactTester::kMoving, 0);
    const SReductionResult green = Reduce(in);
    in.dWavelengthNm = 632.8;
    const SReductionResult red = Reduce(in);
    EXPECT_NEAR(red.summary.dRmsWaves, green.summary.dRmsWaves * 550 / 632.8, 1e-12);
    EXPECT_NEAR(red.summary.dRmsNm, green.summary.dRmsNm, 1e-9);
    EXPECT_GT(red.summary.dStrehl, green.summary.dStrehl);
    in.dTargetConic = -0.9;
    const SReductionResult own = Reduce(in);
    EXPECT_LE(own.summary.dPvWaves, 1e-4);
    EXPECT_NEAR(own.summary.dConic, green.summary.dConic, 1e-6);
}

// Readings with standard errors carry σ figures from a seeded Monte Carlo: the same seed gives
// the same σ, and the size is what independent 0.01 mm errors give on 40 zones (about 0.004
// wave P-V at the 95th percentile on a 150 mm f/8, 0.017 on a 400 mm f/4).
TEST(ZonalReduction, MonteCarloSigmaIsSeededAndOfTheExpectedSize) {
    struct Case {
        double d, r, pv95;
    } cases[] = {{150, 2400, 0.004}, {400, 3200, 0.017}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SReductionInput in = ExactInput(Shape(c.d, c.r, -1), 40, 0, EExactTester::kMoving, 0);
        for (SZoneReading& z : in.zones) z.dSigma = 0.01;
        in.nMonteCarlo = 300;
        in.nSeed = 7;
        const SReductionResult a = Reduce(in), b = Reduce(in);
        ASSERT_TRUE(a.sigma.bValid);
        EXPECT_EQ(a.sigma.nDraws, 300);
        EXPECT_EQ(a.sigma.dRmsWaves, b.sigma.dRmsWaves);
        EXPECT_EQ(a.sigma.dConic, b.sigma.dConic);
        EXPECT_NEAR(a.sigma.dPv95Waves, c.pv95, 0.3 * c.pv95);
        EXPECT_GT(a.sigma.dRms95Waves, a.sigma.dRmsWaves);
        EXPECT_TRUE(a.summary.bConicSigmaFromReadings);
        EXPECT_EQ(a.summary.dConicSigma, a.sigma.dConic);
        EXPECT_GT(a.sigma.dRoc, 0.0);
        in.nSeed = 8;
        EXPECT_NE(Reduce(in).sigma.dRmsWaves, a.sigma.dRmsWaves);
        // One zone without a standard error: no σ figures rather than too small ones.
        in.zones[5].dSigma = 0;
        const SReductionResult partial = Reduce(in);
        EXPECT_FALSE(partial.sigma.bValid);
        EXPECT_FALSE(partial.summary.bConicSigmaFromReadings);
    }
}

TEST(ZonalReduction, InputThatCannotBeReducedSaysWhy) {
    const SReductionInput good = ExactInput(Shape(150, 2400, -1), 6, 20, EExactTester::kMoving, 0);
    struct Case {
        const char* what;
        void (*change)(SReductionInput&);
        const char* message;
    } cases[] = {
        {"two zones", [](SReductionInput& in) { in.zones.resize(2); }, "fewer than three zones"},
        {"radii falling",
         [](SReductionInput& in) { std::swap(in.zones[2].dRadius, in.zones[3].dRadius); },
         "zone radii must increase: zone 3"},
        {"radius repeated", [](SReductionInput& in) { in.zones[1].dRadius = in.zones[0].dRadius; },
         "zone radii must increase: zone 1"},
        {"reading not finite", [](SReductionInput& in) { in.zones[2].dReading = NAN; },
         "zone 2: the reading is not a number"},
        {"radius not finite", [](SReductionInput& in) { in.zones[0].dRadius = INFINITY; },
         "zone 0: the radius is not a number"},
        {"negative sigma", [](SReductionInput& in) { in.zones[0].dSigma = -1; }, "standard error"},
        {"no diameter", [](SReductionInput& in) { in.dDiameter = 0; }, "diameter"},
        {"obstruction too big", [](SReductionInput& in) { in.dObstruction = 150; }, "obstruction"},
        {"zone in the obstruction", [](SReductionInput& in) { in.dObstruction = 40; },
         "lies inside the obstruction"},
        {"zone beyond the rim", [](SReductionInput& in) { in.zones[5].dRadius = 76; },
         "beyond the mirror's edge"},
        {"no wavelength", [](SReductionInput& in) { in.dWavelengthNm = 0; }, "wavelength"},
        {"conic not finite", [](SReductionInput& in) { in.dTargetConic = NAN; }, "conic"},
        {"roc too short", [](SReductionInput& in) { in.roc = 50; }, "radius of curvature"},
        {"target turns vertical", [](SReductionInput& in) { in.dTargetConic = 2000; },
         "does not fit"},
        {"source not finite", [](SReductionInput& in) { in.source = NAN; }, "source"},
        {"reading in another unit", [](SReductionInput& in) { in.zones[3].dReading /= 25.4; },
         "zone 3: its reading lies"},
        {"reading wildly off", [](SReductionInput& in) { in.zones[1].dReading = 1e300; },
         "zone 1: its reading lies"},
    };
    ASSERT_TRUE(ReduceZones(good).bOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SReductionInput in = good;
        c.change(in);
        const SReductionResult r = ReduceZones(in);
        EXPECT_FALSE(r.bOk);
        EXPECT_NE(r.strError.find(c.message), std::string::npos) << r.strError;
        EXPECT_TRUE(r.zones.empty());
    }
}

// The optics of the fixed-source tester as the reduction traces it agree with the virtual
// stand's ray trace, and the two directions invert each other.
TEST(TesterGeometry, KnifeNullFollowsTheRayTraceOfTheStand) {
    for (const SMirrorShape& shape : {Shape(300, 2400, -1), Shape(150, 2400, 0),
                                      Shape(200, 1600, -0.5, SZoneError{70, 15, 200})}) {
        const CMirrorOptics optics(shape);
        for (double source : {shape.dRoc, shape.dRoc - 0.5, shape.dRoc + 3})
            for (double h : {0.0, 5.0, 40.0, shape.dDiameter / 2}) {
                SCOPED_TRACE(testing::Message() << "source " << source << " h " << h);
                const double n = optics.MovingSourceNull(h) - source;
                const double d = KnifeFromNormal(h, optics.Sag(h), source, n);
                EXPECT_NEAR(source + d, optics.FixedSourceNull(h, source), 1e-9);
                EXPECT_NEAR(NormalFromKnife(h, optics.Sag(h), source, d), n, 1e-9);
            }
        SMirrorShape conic = shape;
        conic.zoneErrors.clear();
        const CMirrorOptics plain(conic);
        for (double h : {0.0, 30.0, 75.0}) {
            EXPECT_NEAR(ConicNormalIntercept(h, shape.dRoc, shape.dConic), plain.NormalAxisPoint(h),
                        1e-9);
            EXPECT_NEAR(ConicSag(h, shape.dRoc, shape.dConic), plain.Sag(h), 1e-12);
            EXPECT_NEAR(ConicSlope(h, shape.dRoc, shape.dConic), plain.Slope(h), 1e-12);
        }
    }
}
