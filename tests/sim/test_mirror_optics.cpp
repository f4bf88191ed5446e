// The mirror's geometry: sag, normals, and where each zone nulls.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/MirrorOptics.h"

namespace {

SMirrorShape Mirror(double diameter, double roc, double conic) {
    SMirrorShape s;
    s.dDiameter = diameter;
    s.dRoc = roc;
    s.dConic = conic;
    return s;
}

}  // namespace

TEST(MirrorOptics, ConicNullsAtRMinusKTimesSag) {
    struct Case { double conic; } cases[] = {{0.0}, {-1.0}, {-0.5}, {-2.0}, {0.4}};
    for (const auto& c : cases) {
        const CMirrorOptics m(Mirror(150, 2400, c.conic));
        for (double h : {1.0, 20.0, 50.0, 75.0}) {
            SCOPED_TRACE(testing::Message() << "K " << c.conic << " h " << h);
            EXPECT_NEAR(m.NormalAxisPoint(h), 2400 - c.conic * m.Sag(h), 1e-9);
        }
    }
}

TEST(MirrorOptics, ParaboloidMovingSourceNullIsHSquaredOver2RBeyondR) {
    const CMirrorOptics m(Mirror(150, 2400, -1));
    for (double h : {0.0, 10.8125, 37.5, 74.1875, 75.0})
        EXPECT_NEAR(m.MovingSourceNull(h), 2400 + h * h / (2 * 2400), 1e-9) << h;
    EXPECT_NEAR(m.Sag(75), 75.0 * 75 / 4800, 1e-12);
    EXPECT_NEAR(m.Slope(75), 75.0 / 2400, 1e-12);
}

// The exact trace obeys the law of reflection: the directions from the surface point to the
// source and to the axis crossing make equal angles with the normal, on opposite sides.
TEST(MirrorOptics, FixedSourceCrossingObeysTheLawOfReflection) {
    const CMirrorOptics m(Mirror(300, 2400, -1));
    for (double source : {2399.5, 2400.0, 2405.0}) {
        for (double h : {5.0, 60.0, 150.0}) {
            SCOPED_TRACE(testing::Message() << "S " << source << " h " << h);
            const double a = m.FixedSourceNull(h, source);
            const SSurfacePoint p = m.Surface(h);
            auto angleTo = [&](double axial) {
                const double dx = -h, dz = axial - p.dSag;
                // Signed angle between the normal and the direction.
                const double cross = p.dNormalH * dz - p.dNormalZ * dx;
                const double dot = p.dNormalH * dx + p.dNormalZ * dz;
                return std::atan2(cross, dot);
            };
            EXPECT_NEAR(angleTo(source), -angleTo(a), 1e-12);
        }
    }
}

TEST(MirrorOptics, FixedSourceNullAgreesWithTheFirstOrderRules) {
    // A sphere images its centre of curvature onto itself, at every zone.
    const CMirrorOptics sphere(Mirror(150, 2400, 0));
    for (double h : {1.0, 40.0, 75.0}) EXPECT_NEAR(sphere.FixedSourceNull(h, 2400), 2400, 1e-9);
    // Paraboloid: near 2 N(h) - S, so (knife + S) / 2 gives back N(h) to first order.
    const CMirrorOptics para(Mirror(150, 2400, -1));
    const double s = 2399.5;
    for (double h : {10.0, 40.0, 75.0}) {
        const double knife = para.FixedSourceNull(h, s);
        EXPECT_NEAR(knife, 2 * para.MovingSourceNull(h) - s, 5e-3) << h;
        EXPECT_NEAR((knife + s) / 2, 2400 + h * h / 4800, 2e-3) << h;
    }
    // The paraxial image of an axial source: 1/s + 1/s' = 2/R.
    EXPECT_NEAR(para.FixedSourceNull(1e-6, s), s * 2400 / (2 * s - 2400), 1e-6);
}

TEST(MirrorOptics, ZoneErrorRaisesItsZoneAndShiftsItsNulls) {
    SMirrorShape shape = Mirror(150, 2400, -1);
    shape.zoneErrors = {SZoneError{50, 20, 100}};
    const CMirrorOptics m(shape);
    const CMirrorOptics plain(Mirror(150, 2400, -1));
    EXPECT_NEAR(m.Error(50), 1e-4, 1e-15);  // 100 nm
    EXPECT_EQ(m.Error(39.9), 0.0);
    EXPECT_EQ(m.Error(60.1), 0.0);
    EXPECT_NEAR(m.Sag(50) - plain.Sag(50), 1e-4, 1e-12);
    // The slope is the derivative of the error.
    for (double h : {42.0, 47.0, 53.0, 58.0}) {
        const double d = 1e-4;
        EXPECT_NEAR(m.ErrorSlope(h), (m.Error(h + d) - m.Error(h - d)) / (2 * d), 1e-9) << h;
    }
    // Inside a raised zone the surface climbs faster: its normals cross the axis nearer the
    // mirror; outside it they cross farther away; off the zone nothing changes.
    EXPECT_LT(m.MovingSourceNull(45), plain.MovingSourceNull(45) - 0.5);
    EXPECT_GT(m.MovingSourceNull(55), plain.MovingSourceNull(55) + 0.5);
    // At the top of the bump the slope is the conic's; only the raised point moves, by 100 nm.
    EXPECT_NEAR(m.MovingSourceNull(50), plain.MovingSourceNull(50) + 1e-4, 1e-9);
    EXPECT_EQ(m.MovingSourceNull(30), plain.MovingSourceNull(30));
    // N = z + h / z' with the whole surface.
    EXPECT_NEAR(m.MovingSourceNull(45), m.Sag(45) + 45 / m.Slope(45), 1e-9);

    // Several zones add their heights and slopes where they overlap.
    SMirrorShape two = shape;
    two.zoneErrors.push_back(SZoneError{58, 12, -40});
    SMirrorShape second = Mirror(150, 2400, -1);
    second.zoneErrors = {two.zoneErrors[1]};
    const CMirrorOptics both(two), other(second);
    for (double h : {45.0, 54.0, 57.0, 63.0}) {
        EXPECT_NEAR(both.Error(h), m.Error(h) + other.Error(h), 1e-15) << h;
        EXPECT_NEAR(both.ErrorSlope(h), m.ErrorSlope(h) + other.ErrorSlope(h), 1e-15) << h;
    }
}

TEST(MirrorOptics, ParseZoneError) {
    std::string error;
    auto z = ParseZoneError("50:10:-100", &error);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->dRadius, 50);
    EXPECT_EQ(z->dWidth, 10);
    EXPECT_EQ(z->dHeightNm, -100);
    for (const char* bad : {"", "50", "50:10", "50:10:100:1", "a:10:100", "50:0:100",
                            "-1:10:100", "50:10:", "50:10:1e999", ":10:100"}) {
        error.clear();
        EXPECT_FALSE(ParseZoneError(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(MirrorOptics, CheckRejectsMirrorsThatCannotBeTraced) {
    EXPECT_FALSE(CMirrorOptics::Check(Mirror(150, 2400, -1)));
    struct Case { SMirrorShape shape; } cases[] = {
        {Mirror(0, 2400, -1)},    {Mirror(-5, 2400, -1)}, {Mirror(150, 0, -1)},
        {Mirror(150, NAN, -1)},   {Mirror(150, 2400, NAN)}, {Mirror(3000, 1200, 0)},
        {Mirror(150, 100, 200)},
    };
    for (const auto& c : cases) EXPECT_TRUE(CMirrorOptics::Check(c.shape)) << c.shape.dDiameter;
    SMirrorShape steep = Mirror(150, 2400, -1);
    steep.zoneErrors = {SZoneError{10, 0.5, -1e6}};  // a 1 mm deep groove
    EXPECT_TRUE(CMirrorOptics::Check(steep));
}
