// Several tests of one mirror averaged: each run's own zero removed, the fixed-source runs
// traced to normals first, zones at slightly other radii moved along their run, and the
// scatter between runs as the standard errors the Monte Carlo works from.
#include <gtest/gtest.h>

#include <cmath>

#include "ReduceTestSupport.h"
#include "reduce/RunAverage.h"
#include "reduce/ZonalReduction.h"

namespace {

const SMirrorShape kMirror = Shape(200, 2000, -1.0, SZoneError{60, 16, 80});

}  // namespace

TEST(RunAverage, RunsWithTheirOwnZeroAverageToMeanAndScatter) {
    const SReductionInput exact = ExactInput(kMirror, 16, 30, EExactTester::kMoving, 0);
    SReductionInput a = exact, b = exact;
    for (size_t k = 0; k < exact.zones.size(); ++k) {
        const double wobble = (k % 2 ? 1 : -1) * 0.002;
        a.zones[k].dReading += wobble;
        b.zones[k].dReading += 0.37 - wobble;  // the stand's zero elsewhere this time
    }
    const SRunAverage avg = AverageRuns({a, b});
    ASSERT_TRUE(avg.bOk) << avg.strError;
    EXPECT_EQ(avg.nRuns, 2);
    EXPECT_EQ(avg.input.eKind, EReadingKind::kNormalIntercept);
    ASSERT_EQ(avg.zones.size(), exact.zones.size());
    for (size_t k = 0; k < exact.zones.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(avg.zones[k].nRuns, 2);
        // The runs' references meet halfway; their wobble cancels in the mean.
        EXPECT_NEAR(avg.input.zones[k].dReading, exact.zones[k].dReading + 0.185, 1e-9);
        EXPECT_NEAR(avg.zones[k].dScatter, 0.004 / std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(avg.input.zones[k].dSigma, 0.002, 1e-9);
    }
    SReductionInput in = avg.input;
    in.nMonteCarlo = 100;
    const SReductionResult r = ReduceZones(in);
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_TRUE(r.sigma.bValid);
    EXPECT_GT(r.sigma.dRmsWaves, 0.0);
    // The mean is the exact mirror seen 0.185 mm further out: nearly the same surface.
    const SReductionResult truth = ReduceZones(exact);
    EXPECT_NEAR(r.summary.dRmsWaves, truth.summary.dRmsWaves, 1e-4);
    EXPECT_NEAR(r.summary.dConic, truth.summary.dConic, 1e-3);
}

// Each run's zero is taken out before the readings are averaged, so the zones' standard errors
// know nothing of how far apart the runs' radii of curvature lay: the averaged radius's σ must
// hold that scatter (here the stand's zero 0.37 mm elsewhere in the second run: a mean radius
// 0.185 mm out, known to ±0.185).
TEST(RunAverage, TheRadiusOfCurvatureCarriesTheRunsScatter) {
    const SReductionInput exact = ExactInput(kMirror, 16, 30, EExactTester::kMoving, kMirror.dRoc);
    SReductionInput a = exact, b = exact;
    for (size_t k = 0; k < exact.zones.size(); ++k) {
        a.zones[k].dSigma = b.zones[k].dSigma = 0.001;
        b.zones[k].dReading += 0.37;
    }
    SRunAverage avg = AverageRuns({a, b});
    ASSERT_TRUE(avg.bOk) << avg.strError;
    EXPECT_NEAR(avg.dReferenceSigma, 0.185, 1e-9);
    avg.input.nMonteCarlo = 100;
    const SReductionResult r = ReduceAveragedRuns(avg);
    ASSERT_TRUE(r.bOk) << r.strError;
    ASSERT_TRUE(r.summary.bRocMeasured);
    ASSERT_TRUE(r.sigma.bValid);
    EXPECT_NEAR(r.summary.dRoc, ReduceZones(a).summary.dRoc + 0.185, 0.001);
    EXPECT_GE(r.sigma.dRoc, 0.185);
    EXPECT_LT(r.sigma.dRoc, 0.19);
    // The surface is what the readings give, unchanged.
    const SReductionResult plain = ReduceZones(avg.input);
    EXPECT_EQ(r.summary.dRmsWaves, plain.summary.dRmsWaves);
    EXPECT_EQ(r.sigma.dPvWaves, plain.sigma.dPvWaves);
}

// One test given twice (a file named twice, or a copy of it) averaged with itself claimed
// sqrt(2) the precision it has; it is refused, naming the runs.
TEST(RunAverage, OneTestGivenTwiceIsRefused) {
    SReductionInput a = ExactInput(kMirror, 16, 30, EExactTester::kMoving, 0);
    for (SZoneReading& z : a.zones) z.dSigma = 0.001;
    const SRunAverage twice = AverageRuns({a, a});
    EXPECT_FALSE(twice.bOk);
    EXPECT_NE(twice.strError.find("run 2: it holds the same readings as run 1"), std::string::npos)
        << twice.strError;
    SReductionInput b = a;
    b.zones[3].dReading += 1e-6;  // another test, however close
    EXPECT_TRUE(AverageRuns({a, b}).bOk);
}

TEST(RunAverage, FixedAndMovingSourceRunsMeetOnTheNormals) {
    const SReductionInput moving = ExactInput(kMirror, 16, 30, EExactTester::kMoving, 0);
    const SReductionInput fixed = ExactInput(kMirror, 16, 30, EExactTester::kMidpoint, 1999.2);
    const SRunAverage avg = AverageRuns({moving, fixed});
    ASSERT_TRUE(avg.bOk) << avg.strError;
    for (size_t k = 0; k < moving.zones.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(avg.input.zones[k].dReading, moving.zones[k].dReading, 1e-9);
        EXPECT_LT(avg.zones[k].dScatter, 1e-9);
    }
}

// A run whose zones were scanned a little further in (another pixel radius of the mirror) is
// moved to the first run's radii along its own readings, linear in h^2 as the reduction
// interpolates: exact for a conic, where staying put would be off by the readings' slope.
TEST(RunAverage, ZonesAtSlightlyOtherRadiiMoveAlongTheirRun) {
    const SMirrorShape smooth = Shape(200, 2000, -0.8);
    const SReductionInput first = ExactInput(smooth, 16, 30, EExactTester::kMoving, 0);
    SReductionInput inner = first;
    const CMirrorOptics optics(smooth);
    for (SZoneReading& z : inner.zones) {
        z.dRadius -= 1.0;
        z.dReading = optics.MovingSourceNull(z.dRadius);
    }
    const SRunAverage avg = AverageRuns({first, inner});
    ASSERT_TRUE(avg.bOk) << avg.strError;
    for (size_t k = 0; k < first.zones.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(avg.input.zones[k].dRadius, first.zones[k].dRadius);
        EXPECT_NEAR(avg.input.zones[k].dReading, first.zones[k].dReading, 2e-5);
        EXPECT_LT(avg.zones[k].dScatter, 3e-5);
    }
}

TEST(RunAverage, AZoneMissingInOneRunComesFromTheOthers) {
    SReductionInput a = ExactInput(kMirror, 10, 30, EExactTester::kMoving, 0);
    SReductionInput b = a;
    for (SZoneReading& z : a.zones) z.dSigma = 0.003;
    for (SZoneReading& z : b.zones) z.dSigma = 0.004;
    b.zones[3].bHasNull = false;
    b.zones[3].dReading = 0;
    a.zones[9].bHasNull = false;
    b.zones[9].bHasNull = false;
    const SRunAverage avg = AverageRuns({a, b});
    ASSERT_TRUE(avg.bOk) << avg.strError;
    EXPECT_EQ(avg.zones[3].nRuns, 1);
    EXPECT_NEAR(avg.input.zones[3].dReading, a.zones[3].dReading, 1e-9);
    EXPECT_EQ(avg.input.zones[3].dSigma, 0.003);  // the one run's own
    EXPECT_EQ(avg.zones[9].nRuns, 0);
    EXPECT_FALSE(avg.input.zones[9].bHasNull);
    // Identical readings scatter nothing; the runs' own errors combine: 5 / 2 thousandths.
    EXPECT_EQ(avg.zones[0].dScatter, 0.0);
    EXPECT_NEAR(avg.input.zones[0].dSigma, 0.0025, 1e-12);
}

TEST(RunAverage, RunsOfDifferentMirrorsAreRefused) {
    const SReductionInput a = ExactInput(kMirror, 10, 30, EExactTester::kMoving, 0);
    struct Case {
        const char* what;
        void (*change)(SReductionInput&);
        const char* message;
    } cases[] = {
        {"zones", [](SReductionInput& in) { in.zones.pop_back(); }, "run 2: it has 9 zones"},
        {"diameter", [](SReductionInput& in) { in.dDiameter = 210; }, "diameter or obstruction"},
        {"radius", [](SReductionInput& in) { in.zones[4].dRadius += 3; },
         "zone 4 lies at another radius"},
        {"bad run", [](SReductionInput& in) { in.zones[1].dReading = NAN; }, "run 2: zone 1"},
        {"no common zone",
         [](SReductionInput& in) {
             for (SZoneReading& z : in.zones) z.bHasNull = false;
         },
         "run 2: fewer than three zones with a null"},
    };
    for (const Case& c : cases) {
        SReductionInput b = a;
        c.change(b);
        const SRunAverage avg = AverageRuns({a, b});
        EXPECT_FALSE(avg.bOk) << c.what;
        EXPECT_NE(avg.strError.find(c.message), std::string::npos)
            << c.what << ": " << avg.strError;
    }
    EXPECT_FALSE(AverageRuns({a}).bOk);
}
