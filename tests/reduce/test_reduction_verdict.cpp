// What the verdict may claim: a partial test gives no Pass until its reduction over the zones
// with a null is accepted; the σ figures hold the interpolation, the ends and the sampling by
// the zones beside the readings' own errors, and a test with too few zones for its surface
// says so.
#include <gtest/gtest.h>

#include <random>

#include "ReduceTestSupport.h"
#include "reduce/ZonalReduction.h"

namespace {

// Readings of the mirror with the given standard error added (a seeded engine).
SReductionInput Noisy(const SMirrorShape& shape, int zones, double sigma, uint64_t seed) {
    SReductionInput in = ExactInput(shape, zones, 20, EExactTester::kMoving, 0);
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> noise(0, sigma);
    for (SZoneReading& z : in.zones) {
        z.dReading += noise(engine);
        z.dSigma = sigma;
    }
    in.nMonteCarlo = 100;
    return in;
}

}  // namespace

TEST(ReductionVerdict, ZonesWithoutANullMakeTheFiguresIncompleteUntilAccepted) {
    SReductionInput in = Noisy(Shape(150, 2400, -1), 20, 0.002, 1);
    for (int z : {0, 1, 2}) in.zones[static_cast<size_t>(z)].bHasNull = false;
    const SReductionResult r = ReduceZones(in);
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_TRUE(r.summary.bIncomplete);
    EXPECT_FALSE(VerdictIsFinal(r.summary));
    EXPECT_EQ(r.summary.zonesWithoutNull, (std::vector<int>{0, 1, 2}));
    // The raw criterion holds over the zones used; the verdict may not say so.
    EXPECT_TRUE(r.summary.bMilliesLacroixPass);

    in.bAcceptPartial = true;
    const SReductionResult accepted = ReduceZones(in);
    EXPECT_FALSE(accepted.summary.bIncomplete);
    EXPECT_TRUE(VerdictIsFinal(accepted.summary));
    EXPECT_EQ(accepted.summary.zonesWithoutNull.size(), 3u);

    // Every zone with a null: final without asking.
    const SReductionResult whole = ReduceZones(Noisy(Shape(150, 2400, -1), 20, 0.002, 1));
    EXPECT_TRUE(VerdictIsFinal(whole.summary));
    EXPECT_TRUE(whole.summary.zonesWithoutNull.empty());
}

TEST(ReductionVerdict, Pv95CoversTheTruePvOfSmoothAndZonalMirrors) {
    // A small table: a perfect paraboloid, an ellipse, zones of several widths and signs, on 8
    // to 40 zones. The true P-V against the best-fit target comes from the optics directly.
    struct Case {
        const char* name;
        SMirrorShape shape;
        int zones;
        bool fewForIt;  // the zones are too few for its surface
    };
    const Case cases[] = {
        {"paraboloid", Shape(150, 2400, -1), 40, false},
        {"ellipse 8 zones", Shape(200, 1600, -0.6), 8, false},
        {"wide zone", Shape(250, 2000, -1, SZoneError{70, 40, 80}), 20, false},
        {"15 mm zone, 8 zones", Shape(150, 2400, -1, SZoneError{40, 15, 100}), 8, true},
        {"turned edge", Shape(300, 2400, -1, SZoneError{140, 30, -90}), 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SReductionInput in = Noisy(c.shape, c.zones, 0.002, 3);
        in.dTargetConic = c.shape.dConic;
        const SReductionResult r = ReduceZones(in);
        ASSERT_TRUE(r.bOk) << r.strError;
        ASSERT_TRUE(r.sigma.bValid);
        const STrueFigures truth = TrueFigures(c.shape, c.shape.dConic, 10);
        EXPECT_GE(r.sigma.dPv95Waves, truth.dPvWaves);
        EXPECT_EQ(r.summary.bTooFewZones, c.fewForIt);
        // The readings' part alone is what the Monte Carlo of the readings gives; the whole σ
        // is at least that.
        EXPECT_GE(r.sigma.dPvWaves, 0.9 * r.sigma.dPvNoiseWaves);
    }
}

TEST(ReductionVerdict, ModelSpreadIsNilForConicsAndLargeWhereTheEndsAreGuessed) {
    // A paraboloid read exactly: every way of carrying the slope agrees.
    SReductionInput exact = ExactInput(Shape(200, 2400, -1), 20, 20, EExactTester::kMoving, 0);
    // The model spread needs no draws.
    const SReductionResult conic = ReduceZones(exact);
    ASSERT_TRUE(conic.bOk);
    EXPECT_LT(conic.summary.dPvModelWaves, 0.003);
    // A turned-down edge beyond the last zone: the ends decide what the figures are, and the
    // spread says how much.
    SReductionInput edge =
        ExactInput(Shape(200, 2400, -1, SZoneError{96, 12, -120}), 8, 20, EExactTester::kMoving, 0);
    const SReductionResult turned = ReduceZones(edge);
    ASSERT_TRUE(turned.bOk);
    EXPECT_GT(turned.summary.dPvModelWaves, 0.01);
}

// The sampling's error is the jackknife's, which needs draws to be asked for and five zones to
// leave one out of; where it was not computed it is not known (NaN, "none" in the text), never
// a measured 0, and the σ figures then stand on the readings and the models alone.
TEST(ReductionVerdict, SamplingErrorNotComputedIsNotKnown) {
    const struct {
        int zones, draws;
        bool known;
    } cases[] = {{20, 100, true}, {4, 100, false}, {20, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zones << " zones, " << c.draws << " draws");
        SReductionInput in = Noisy(Shape(150, 2400, -1, SZoneError{40, 15, 60}), c.zones, 0.002, 5);
        in.nMonteCarlo = c.draws;
        const SReductionResult r = ReduceZones(in);
        ASSERT_TRUE(r.bOk) << r.strError;
        EXPECT_EQ(std::isfinite(r.summary.dPvSamplingWaves), c.known) << r.summary.dPvSamplingWaves;
        EXPECT_EQ(std::isfinite(r.summary.dRmsSamplingWaves), c.known);
        if (c.known) {
            EXPECT_GT(r.summary.dPvSamplingWaves, 0.0);
        }
        EXPECT_EQ(r.sigma.bValid, c.draws > 0);
        if (r.sigma.bValid) {
            EXPECT_TRUE(std::isfinite(r.sigma.dPv95Waves));
        }
    }
}
