// One zone's null from its differences over the recorded steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "doc/ZoneNullFit.h"

namespace {

// Steps of 0.05 mm from 1500, the difference of each given by the function.
struct Sweep {
    std::vector<double> roc, diff;
};
Sweep Make(int steps, const std::function<double(double)>& d, double first = 1500.0,
           double increment = 0.05) {
    Sweep s;
    for (int i = 0; i < steps; ++i) {
        s.roc.push_back(first + i * increment);
        s.diff.push_back(d(s.roc.back()));
    }
    return s;
}

// Deterministic noise of unit variance: normal deviates by Box and Muller from a seeded
// engine, the same on every platform.
double Noise(int i) {
    std::mt19937_64 engine(static_cast<uint64_t>(i) * 7919 + 17);
    const double u1 = (static_cast<double>(engine() >> 11) + 1.0) * 0x1p-53;
    const double u2 = static_cast<double>(engine() >> 11) * 0x1p-53;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
}

}  // namespace

TEST(ZoneNullFit, LineThroughTheLinearRangeFindsTheNull) {
    struct Case {
        const char* name;
        std::function<double(double)> d;
        double null;
    };
    const Case cases[] = {
        // Straight through the sweep, either slope.
        {"rising", [](double x) { return 40 * (x - 1500.6123); }, 1500.6123},
        {"falling", [](double x) { return -7 * (x - 1500.2071); }, 1500.2071},
        // Saturating on both sides: the plateaus are left out, so they cannot pull the line.
        {"saturated", [](double x) { return std::clamp(300 * (x - 1500.4441), -20.0, 25.0); }, 1500.4441},
        // Near the first step: one side only.
        {"at the start", [](double x) { return 12 * (x - 1500.012); }, 1500.012},
    };
    for (const Case& c : cases) {
        const Sweep s = Make(40, c.d);
        const SZoneNullFit fit = FitZoneNull(s.roc, s.diff);
        EXPECT_TRUE(fit.zone.HasNull()) << c.name;
        EXPECT_NEAR(fit.zone.dRoc, c.null, 1e-9) << c.name;
        EXPECT_LT(fit.zone.dSigma, 1e-9) << c.name;
        EXPECT_EQ(fit.zone.nFlags, 0u) << c.name;
    }
}

TEST(ZoneNullFit, StandardErrorFollowsTheNoise) {
    // Slope 20 levels/mm, noise 0.5 levels: a point alone places the null to 0.025 mm. The
    // line takes the up to 21 steps within half the largest difference, so about 0.025 / sqrt(21).
    const double null = 1501.0037;
    const Sweep s = Make(41, [](double x) { return 20 * (x - 1501.0037); });
    Sweep noisy = s;
    for (size_t i = 0; i < noisy.diff.size(); ++i) noisy.diff[i] += 0.5 * Noise(static_cast<int>(i));
    const SZoneNullFit fit = FitZoneNull(noisy.roc, noisy.diff);
    ASSERT_TRUE(fit.zone.HasNull());
    EXPECT_GT(fit.zone.dSigma, 0.003);
    EXPECT_LT(fit.zone.dSigma, 0.009);
    EXPECT_LT(std::abs(fit.zone.dRoc - null), 3 * fit.zone.dSigma);
    // Within the linear range; a step the noise carries off the line may be left out.
    EXPECT_GE(fit.nPoints, 15);
    EXPECT_LE(fit.nPoints, 21);
}

TEST(ZoneNullFit, NoSignChangeMeansNoReadingAndSaysWhichSide) {
    struct Case {
        const char* name;
        std::function<double(double)> d;
        uint32_t side;
    };
    const Case cases[] = {
        {"null beyond the end", [](double x) { return 10 * (x - 1503.0); }, kPreciseNullBeyond},
        {"null before the start", [](double x) { return 10 * (x - 1499.0); }, kPreciseNullBefore},
        {"flat", [](double) { return 5.0; }, 0},
        {"all zero", [](double) { return 0.0; }, 0},
    };
    for (const Case& c : cases) {
        const Sweep s = Make(20, c.d);
        const SZoneNullFit fit = FitZoneNull(s.roc, s.diff);
        EXPECT_FALSE(fit.zone.HasNull()) << c.name;
        EXPECT_EQ(fit.zone.nFlags, kPreciseNoNull | c.side) << c.name;
    }
}

TEST(ZoneNullFit, UnmeasuredStepsExactZerosAndCoarseSteps) {
    // Steps whose difference was not measured are passed over.
    Sweep gaps = Make(20, [](double x) { return 8 * (x - 1500.5); });
    gaps.diff[3] = gaps.diff[11] = NAN;
    EXPECT_NEAR(FitZoneNull(gaps.roc, gaps.diff).zone.dRoc, 1500.5, 1e-9);
    Sweep none = gaps;
    for (double& d : none.diff) d = NAN;
    EXPECT_FALSE(FitZoneNull(none.roc, none.diff).zone.HasNull());

    // An exact zero between opposite signs is the null.
    const SZoneNullFit zero = FitZoneNull({10.0, 10.1, 10.2}, {5, 0, -5});
    EXPECT_NEAR(zero.zone.dRoc, 10.1, 1e-12);

    // One step carries the difference from the negative to the positive plateau: only the
    // two steps around it say where the null is, so the error is only bounded.
    const SZoneNullFit coarse = FitZoneNull({10.0, 10.2, 10.4, 10.6}, {-50, -50, 30, 50});
    EXPECT_TRUE(coarse.zone.HasNull());
    EXPECT_EQ(coarse.zone.nFlags, kPreciseFewSteps);
    EXPECT_NEAR(coarse.zone.dRoc, 10.2 + 0.2 * 50 / 80, 1e-12);
    EXPECT_NEAR(coarse.zone.dSigma, 0.1, 1e-12);
}

TEST(ZoneNullFit, SeveralSeparateSignChangesAreFlagged) {
    // Down through zero, a plateau, and back through zero: two nulls, the steeper one (the
    // better determined) is the reading.
    const Sweep s = Make(60, [](double x) {
        const double t = x - 1500;
        if (t < 1.0) return std::clamp(-40 * (t - 0.5), -30.0, 30.0);
        return std::clamp(120 * (t - 2.0), -30.0, 30.0);
    });
    const SZoneNullFit fit = FitZoneNull(s.roc, s.diff);
    ASSERT_TRUE(fit.zone.HasNull());
    EXPECT_TRUE(fit.zone.nFlags & kPreciseSeveralNulls);
    EXPECT_TRUE(std::abs(fit.zone.dRoc - 1500.5) < 1e-6 || std::abs(fit.zone.dRoc - 1502.0) < 1e-6)
        << fit.zone.dRoc;
}

TEST(ZoneNullFit, FlatStretchAroundTheNullWidensTheErrorAndIsFlagged) {
    // A zone the knife lights whole over 0.5 mm around its null (a narrow slit): ramps on
    // either side, zero with a little noise between.
    const Sweep s = Make(60, [](double x) {
        const double t = x - 1501.0;
        return std::abs(t) < 0.25 ? 0.2 * std::sin(t * 97) : 150 * (t - (t > 0 ? 0.25 : -0.25));
    });
    const SZoneNullFit fit = FitZoneNull(s.roc, s.diff);
    ASSERT_TRUE(fit.zone.HasNull());
    EXPECT_TRUE(fit.zone.nFlags & kPreciseFlatNull);
    EXPECT_GE(fit.zone.dSigma, 0.4 / std::sqrt(12.0));
    EXPECT_LT(std::abs(fit.zone.dRoc - 1501.0), fit.zone.dSigma);

    // A straight difference of the same slope is not flat.
    const Sweep straight = Make(60, [](double x) { return 150 * (x - 1501.0); });
    EXPECT_EQ(FitZoneNull(straight.roc, straight.diff).zone.nFlags, 0u);
}

TEST(ZoneNullFit, BendOffTheNullIsLeftOutOfTheLine) {
    // The inner zone of a fast mirror: one half of the zone goes wholly bright a little off the
    // null, so beyond that the difference rises at half the slope; the sweep reaches much
    // further past the null than before it. A line through both slopes puts the null 0.09 mm
    // short (what 40 zones of a 500 mm f/3 read before); the straight part alone finds it.
    const double null = 1500.9137;
    auto bent = [&](double x) {
        const double t = x - null, knee = 0.3;
        if (std::abs(t) <= knee) return 100 * t;
        return std::copysign(100 * knee + 50 * (std::abs(t) - knee), t);
    };
    for (double noise : {0.0, 0.3}) {
        Sweep s = Make(100, bent, 1500.0, 0.133);
        for (size_t i = 0; i < s.diff.size(); ++i) s.diff[i] += noise * Noise(static_cast<int>(i));
        const SZoneNullFit fit = FitZoneNull(s.roc, s.diff);
        ASSERT_TRUE(fit.zone.HasNull());
        EXPECT_NEAR(fit.zone.dRoc, null, noise == 0 ? 1e-9 : 0.01) << noise;
        EXPECT_LT(std::abs(fit.zone.dRoc - null), 3 * fit.zone.dSigma + 1e-9) << noise;
        EXPECT_LE(fit.nPoints, 6) << noise;
    }
}

TEST(ZoneNullFit, ErrorIncludesTheBendWithinTheWindow) {
    // A difference that curves (a quadratic term) through a window lying all on one side of
    // the null, as at the first step of a sweep: the line's zero is off by the curvature, and
    // sigma must say so although the noise is nil.
    const double null = 1500.02;
    const Sweep s = Make(30, [&](double x) { return 40 * (x - null) + 30 * (x - null) * (x - null); });
    const SZoneNullFit fit = FitZoneNull(s.roc, s.diff);
    ASSERT_TRUE(fit.zone.HasNull());
    EXPECT_GT(fit.zone.dSigma, 0.0);
    EXPECT_LT(std::abs(fit.zone.dRoc - null), 3 * fit.zone.dSigma);
}
