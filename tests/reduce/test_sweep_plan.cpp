// The sweep plan: every expected null inside the sweep with a margin, fine steps where the
// zones' straight parts are short, a budget, and the classic constant-increment form.
#include <gtest/gtest.h>

#include <cmath>

#include "reduce/SweepPlan.h"
#include "reduce/TesterGeometry.h"

namespace {

SSweepPlanInput Mirror(double diameter, double roc, double slit, bool moving = true) {
    SSweepPlanInput in;
    in.dDiameter = diameter;
    in.dRoc = roc;
    in.dSlit = slit;
    in.bMovingSource = moving;
    in.dObstruction = std::min(20.0, diameter / 4);
    in.dBrightShare = 0.565;  // 127 on a mirror of 220 over a background of 6
    const double H = diameter / 2, h0 = in.dObstruction / 2;
    for (int i = 0; i < 40; ++i) in.zoneRadius.push_back((H - h0) * (i + 0.5) / 40 + h0);
    return in;
}

}  // namespace

TEST(SweepPlan, CoversEveryNullWithAMarginAndWholeMicrosteps) {
    for (bool moving : {true, false}) {
        for (const auto& [d, r, slit] : {std::tuple{150.0, 2400.0, 0.1}, {500.0, 3000.0, 0.1},
                                         {300.0, 1800.0, 0.05}, {100.0, 1200.0, 0.3}}) {
            const SSweepPlanInput in = Mirror(d, r, slit, moving);
            std::string error;
            const auto plan = PlanSweep(in, &error);
            ASSERT_TRUE(plan) << error;
            const std::string name = std::to_string(d) + (moving ? " moving" : " fixed");
            EXPECT_LE(plan->Steps(), in.nMaxSteps) << name;
            // The exact null of every zone of the target, with the source at the start.
            const double source = plan->Start();
            for (const SPlannedZone& z : plan->zones) {
                const double sag = ConicSag(z.dRadius, r, -1);
                const double normal = ConicNormalIntercept(z.dRadius, r, -1);
                const double knife =
                    moving ? normal : source + KnifeFromNormal(z.dRadius, sag, source, normal - source);
                EXPECT_NEAR(z.dStage, knife, 1e-9) << name;
                EXPECT_GE(knife - plan->Start(), 0.25) << name << " zone at " << z.dRadius;
                EXPECT_GE(plan->End() - knife, 0.25) << name << " zone at " << z.dRadius;
            }
            ASSERT_EQ(plan->moves.size() + 1, plan->stage.size()) << name;
            for (size_t s = 1; s < plan->stage.size(); ++s) {
                const double move = plan->moves[s - 1];
                EXPECT_NEAR(move, plan->stage[s] - plan->stage[s - 1], 1e-9) << name;
                // Whole microsteps, and never a hair below one: the controller truncates.
                const double micro = move / in.dMicrostep;
                EXPECT_GE(micro, 1.0) << name;
                EXPECT_GE(micro, std::round(micro)) << name;
                EXPECT_NEAR(micro, std::round(micro), 1e-6) << name;
            }
        }
    }
}

TEST(SweepPlan, DefaultMirrorTakesAtMostHalfTheClassicSteps) {
    const auto plan = PlanSweep(Mirror(150, 2400, 0.1), nullptr);
    ASSERT_TRUE(plan);
    EXPECT_LE(plan->Steps(), 50);
    EXPECT_TRUE(plan->bUniform);
    EXPECT_NEAR(plan->dIncrement, 0.05, 1e-9);
    EXPECT_NEAR(plan->dSeconds, plan->Steps() * 17.0, 1e-9);
    for (const SPlannedZone& z : plan->zones) EXPECT_GE(z.nPoints, 5) << z.dRadius;
}

TEST(SweepPlan, FastMirrorStepsFinerWhereTheStraightPartsAreShort) {
    const SSweepPlanInput in = Mirror(500, 3000, 0.1);
    const auto plan = PlanSweep(in, nullptr);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->bUniform);
    EXPECT_LT(plan->dFinest, plan->dIncrement / 4);
    // Every zone with a straight part gets several steps on it; the classic sweep of 100
    // constant steps over the same range leaves the outer zones one or two.
    const SSweepPlan classic = UniformPlan(in, *plan, 100);
    EXPECT_EQ(classic.Steps(), 100);
    int classicShort = 0;
    for (size_t z = 0; z < plan->zones.size(); ++z) {
        if (!(plan->zones[z].dStraightHalf > 0)) continue;
        EXPECT_GE(plan->zones[z].nPoints, 4) << plan->zones[z].dRadius;
        if (classic.zones[z].nPoints < 4) ++classicShort;
    }
    EXPECT_GT(classicShort, 5);
    // The straight part shrinks outwards (2 h / R of tilt against what the knife leaves of
    // the slit's image).
    EXPECT_GT(plan->zones.front().dStraightHalf, plan->zones.back().dStraightHalf);
}

TEST(SweepPlan, BudgetCoarsensTheFineStepsAndUniformFormKeepsTheRange) {
    SSweepPlanInput in = Mirror(500, 3000, 0.05);
    in.nMaxSteps = 120;
    const auto plan = PlanSweep(in, nullptr);
    ASSERT_TRUE(plan);
    EXPECT_LE(plan->Steps(), 120);
    EXPECT_GT(plan->Steps(), 100);
    const SSweepPlan uniform = UniformPlan(in, *plan, 100);
    EXPECT_LE(uniform.Steps(), 100);
    EXPECT_TRUE(uniform.bUniform);
    EXPECT_NEAR(uniform.Start(), plan->Start(), 1e-12);
    EXPECT_GE(uniform.End(), plan->End() - 1e-9);
    for (size_t s = 1; s < uniform.stage.size(); ++s)
        EXPECT_NEAR(uniform.stage[s] - uniform.stage[s - 1], uniform.dIncrement, 1e-9);
}

// A budget below what the coarse steps alone need (the default mirror covers its nulls in 34
// steps of 0.05 mm) coarsens them too: the plan never takes more steps than it is given, and
// still reaches from its first margin to its last.
TEST(SweepPlan, BudgetBelowTheCoarseStepsIsKept) {
    for (bool moving : {true, false}) {
        SSweepPlanInput in = Mirror(150, 2400, 0.1, moving);
        const auto full = PlanSweep(in, nullptr);
        ASSERT_TRUE(full);
        for (int budget : {2, 10, 20, 33}) {
            in.nMaxSteps = budget;
            const auto plan = PlanSweep(in, nullptr);
            ASSERT_TRUE(plan);
            EXPECT_LE(plan->Steps(), budget) << budget << (moving ? " moving" : " fixed");
            EXPECT_NEAR(plan->Start(), full->Start(), 1e-9);
            EXPECT_GE(plan->End(), full->End() - full->dIncrement) << budget;
            for (const SPlannedZone& z : plan->zones) EXPECT_LE(z.dStage, plan->End()) << budget;
        }
    }
}

TEST(SweepPlan, KnifeStandsWhereTheDiscHoldsItsShare) {
    SSweepPlanInput in = Mirror(300, 1800, 0.1);
    // Half the light: the knife on the axis, whatever the tilt.
    in.dBrightShare = 0.5;
    EXPECT_NEAR(PlannedKnifeOffset(in, 1800.0), 0.0, 1e-6);
    EXPECT_NEAR(PlannedKnifeOffset(in, 1805.0), 0.0, 1e-6);
    // More light: out of the beam, further the more the zones are tilted (a knife far from
    // every null must move far to change the shares of the tilted zones).
    in.dBrightShare = 0.6;
    const double nearNull = PlannedKnifeOffset(in, 1800.0), far = PlannedKnifeOffset(in, 1795.0);
    EXPECT_GT(nearNull, 0.0);
    EXPECT_GT(far, nearNull);
    // A sphere at its centre: every point's tilt is nil, so the slit's image alone shares.
    in.dTargetConic = 0;
    EXPECT_NEAR(PlannedKnifeOffset(in, 1800.0), 0.1 * 0.1, 1e-6);
}

TEST(SweepPlan, RefusesWhatNoPlanCanBeMadeOf) {
    struct Case {
        const char* name;
        void (*spoil)(SSweepPlanInput&);
    };
    const Case cases[] = {
        {"no diameter", [](SSweepPlanInput& in) { in.dDiameter = 0; }},
        {"radius inside the mirror", [](SSweepPlanInput& in) { in.dRoc = 50; }},
        {"no slit", [](SSweepPlanInput& in) { in.dSlit = 0; }},
        {"no zones", [](SSweepPlanInput& in) { in.zoneRadius.clear(); }},
        {"zones not increasing", [](SSweepPlanInput& in) { std::swap(in.zoneRadius[0], in.zoneRadius[1]); }},
        {"zone beyond the rim", [](SSweepPlanInput& in) { in.zoneRadius.back() = 200; }},
        {"too few points", [](SSweepPlanInput& in) { in.nPointsPerNull = 2; }},
    };
    for (const Case& c : cases) {
        SSweepPlanInput in = Mirror(150, 2400, 0.1);
        c.spoil(in);
        std::string error;
        EXPECT_FALSE(PlanSweep(in, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}
