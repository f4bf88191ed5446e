// Moving air: the screens' statistics against Kolmogorov's structure function, their frozen
// drift with the air and their reproducibility.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/GaussianSource.h"
#include "sim/PhaseScreen.h"

namespace {

// The structure function of one or more screens along rows and columns at a lag of `lag`
// samples: the mean square phase difference, rad^2.
double Structure(const std::vector<std::vector<float>>& screens, int n, int lag) {
    double sum = 0;
    long count = 0;
    for (const std::vector<float>& s : screens)
        for (int y = 0; y + lag < n; y += 2)
            for (int x = 0; x + lag < n; x += 2) {
                const double a = s[static_cast<size_t>(y * n + x)];
                const double dx = s[static_cast<size_t>(y * n + x + lag)] - a;
                const double dy = s[static_cast<size_t>((y + lag) * n + x)] - a;
                sum += dx * dx + dy * dy;
                count += 2;
            }
    return sum / count;
}

}  // namespace

TEST(PhaseScreen, FollowsKolmogorovsStructureFunction) {
    // 6.88 (r / r0)^(5/3) from a few samples to a quarter of the screen, where the mirror lies
    // on it, within 9 % (short by that at the largest lags); 120 screens leave a
    // statistical error of a few percent there, more at the largest. The
    // subharmonics carry the scales beyond the grid, without which a plain transform falls short
    // at every lag (by half at a quarter of the screen); and the real and imaginary parts of a
    // transform are independent screens.
    const int n = 256;
    const double pitch = 1.0, r0 = 20.0;
    for (int levels : {CMovingAir::kSubharmonicLevels, 0}) {
        SCOPED_TRACE(testing::Message() << levels << " subharmonic levels");
        CGaussianSource random(7);
        std::vector<std::vector<float>> screens;
        double ab = 0, aa = 0, bb = 0;
        for (int i = 0; i < 60; ++i) {
            std::vector<float> a, b;
            MakePhaseScreens(n, pitch, r0, levels, random, a, b);
            // Differences between neighbours, which still correlate over long distances in
            // Kolmogorov air: the screens leave a chance correlation of a few percent.
            for (size_t j = 1; j < a.size(); ++j) {
                if (j % n == 0) continue;  // not across the end of a row
                const double da = a[j] - a[j - 1], db = b[j] - b[j - 1];
                ab += da * db;
                aa += da * da;
                bb += db * db;
            }
            screens.push_back(std::move(a));
            screens.push_back(std::move(b));
        }
        EXPECT_LT(std::abs(ab / std::sqrt(aa * bb)), 0.1);
        for (int lag : {2, 8, 32, 64}) {
            const double expected = 6.88 * std::pow(lag * pitch / r0, 5.0 / 3.0);
            const double seen = Structure(screens, n, lag) / expected;
            if (levels > 0) {
                EXPECT_NEAR(seen, 1.0, lag <= 8 ? 0.06 : 0.12) << "lag " << lag;
            } else {
                EXPECT_LT(seen, lag <= 8 ? 0.9 : 0.65) << "lag " << lag;
            }
        }
    }
}

TEST(MovingAir, DriftsWithTheAirAndRepeatsForTheSameSeed) {
    SAirOptions o;
    o.dR0 = 30;
    o.dSpeed = 40;            // mm/s
    o.dDirectionDeg = 90;     // rising: up the picture, towards smaller y
    o.nSeed = 11;
    ASSERT_FALSE(CMovingAir::Check(o));
    CMovingAir air(o, 150.0);
    ASSERT_GT(air.ScreenTravel(), 300.0);
    air.SetTime(1.0);
    const uint64_t generation = air.Generation();
    const double below = air.Phase(10.0, 20.0);
    // Frozen flow: 0.25 s later the same air stands 10 mm higher.
    air.SetTime(1.25);
    EXPECT_NE(air.Generation(), generation);
    EXPECT_NEAR(air.Phase(10.0, 10.0), below, 1e-4);
    EXPECT_NEAR(air.Path(10.0, 10.0), below * 550e-6 / (2 * 3.14159265358979), 1e-9);
    // Another wind, from the left: the same air 10 mm further right.
    SAirOptions across = o;
    across.dDirectionDeg = 0;
    CMovingAir side(across, 150.0);
    side.SetTime(2.0);
    const double left = side.Phase(-20.0, 5.0);
    side.SetTime(2.25);
    EXPECT_NEAR(side.Phase(-10.0, 5.0), left, 1e-4);

    // Any order of times gives the same air; beyond the screen's travel the next one follows,
    // which is other air.
    const double later = 1.5 * air.ScreenTravel() / o.dSpeed;
    air.SetTime(later);
    const double far = air.Phase(0, 0);
    CMovingAir fresh(o, 150.0);
    fresh.SetTime(later);
    EXPECT_EQ(fresh.Phase(0, 0), far);
    fresh.SetTime(1.0);
    EXPECT_EQ(fresh.Phase(10.0, 20.0), below);
    SAirOptions other = o;
    other.nSeed = 12;
    CMovingAir another(other, 150.0);
    another.SetTime(1.0);
    EXPECT_NE(another.Phase(10.0, 20.0), below);
}

TEST(MovingAir, StillAirAndImpossibleAirAreTold) {
    SAirOptions still;
    EXPECT_TRUE(still.IsStill());
    CMovingAir none(still, 150.0);
    none.SetTime(3.0);
    EXPECT_EQ(none.Path(5, 5), 0.0);
    struct SCase {
        double dR0, dSpeed, dDirection;
    };
    const SCase bad[] = {{-1, 10, 0}, {0.5, 10, 0}, {20, -1, 0}, {20, NAN, 0}, {NAN, 10, 0},
                         {20, 10, INFINITY}};
    for (const SCase& b : bad) {
        SAirOptions o;
        o.dR0 = b.dR0;
        o.dSpeed = b.dSpeed;
        o.dDirectionDeg = b.dDirection;
        EXPECT_TRUE(CMovingAir::Check(o)) << b.dR0 << " " << b.dSpeed << " " << b.dDirection;
    }
}
