// A mirror that is not round: astigmatism and zones on one side, turned on the stand, traced
// with the full two-dimensional normal. Checked against the surface's own finite differences,
// an independent reflection, and the first-order law of the turned tests,
// ΔR(θ) ≈ −2R²·a·cos 2(θ − θa).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/ShadowgramRenderer.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

SMirrorShape Astigmatic(double waves, double axisDeg, double rotationDeg) {
    SMirrorShape s;  // 150 mm f/8 paraboloid
    s.astigmatism.dSurfacePvNm = waves * 550 / 2;
    s.astigmatism.dAxisDeg = axisDeg;
    s.dRotationDeg = rotationDeg;
    return s;
}

// The gradient of Sag(x, y) by central differences.
void NumericGradient(const CMirrorOptics& m, double x, double y, double* gx, double* gy) {
    const double d = 1e-4;
    *gx = (m.Sag(x + d, y) - m.Sag(x - d, y)) / (2 * d);
    *gy = (m.Sag(x, y + d) - m.Sag(x, y - d)) / (2 * d);
}

// The ray from the source at (0, 0, S) reflected at (x, y) by the law of reflection, with the
// normal from the finite differences: where it crosses the plane z = L, along x.
double IndependentCrossing(const CMirrorOptics& m, double x, double y, double knife,
                           double source) {
    double gx, gy;
    NumericGradient(m, x, y, &gx, &gy);
    const double norm = std::sqrt(1 + gx * gx + gy * gy);
    const double n[3] = {-gx / norm, -gy / norm, 1 / norm};
    const double z = m.Sag(x, y);
    // Unit vectors back to the source and along the reflected ray are mirror images about n.
    double in[3] = {-x, -y, source - z};
    const double len = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    for (double& c : in) c /= len;
    const double cosI = in[0] * n[0] + in[1] * n[1] + in[2] * n[2];
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = 2 * cosI * n[i] - in[i];
    return x + (knife - z) * out[0] / out[2];
}

// Right minus left brightness on the arcs within 45 degrees of the horizontal, as the precise
// zone scan spreads its samples.
double ArcDifference(const CShadowgramRenderer& r, double h, const SStandState& s) {
    double total = 0;
    const int n = 180;
    for (int k = 0; k < n; ++k) {
        const double t = (-45 + 90.0 * (k + 0.5) / n) * kDeg;
        const double x = h * std::cos(t), y = h * std::sin(t);
        total += r.Brightness(x, y, s) - r.Brightness(-x, y, s);
    }
    return total / n;
}

// The knife position where the zone's two sides are equally bright, found on the picture's
// brightness alone (secant steps from a start beside the null).
double RenderedNull(const CShadowgramRenderer& r, double h, bool moving, double source,
                    double start) {
    auto diff = [&](double knife) {
        SStandState s;
        s.dKnife = knife;
        s.dSource = moving ? knife : source;
        s.dKnifeEdge = 0.0;
        return ArcDifference(r, h, s);
    };
    double a = start - 0.01, b = start + 0.01, fa = diff(a), fb = diff(b);
    for (int i = 0; i < 40 && fb != fa && std::abs(b - a) > 1e-10; ++i) {
        const double c = b - fb * (b - a) / (fb - fa);
        a = b;
        fa = fb;
        b = c;
        fb = diff(b);
    }
    return b;
}

}  // namespace

TEST(AstigmaticMirror, SurfaceHasTheConfiguredSizeAxisAndRotation) {
    // 0.4 wave of wavefront: the surface rises 110/2 nm along the axis and falls as much
    // across it, at the rim; turning the mirror by 30 degrees turns the axis with it.
    const CMirrorOptics plain(Astigmatic(0, 0, 0));
    for (double rotation : {0.0, 30.0, -75.0}) {
        const CMirrorOptics m(Astigmatic(0.4, 20, rotation));
        const double axis = (20 + rotation) * kDeg, H = 75;
        SCOPED_TRACE(rotation);
        auto errorAt = [&](double rho, double theta) {
            // Angles counterclockwise as the tester sees it, y downwards in the picture.
            const double x = rho * std::cos(theta), y = -rho * std::sin(theta);
            return (m.Sag(x, y) - plain.Sag(x, y)) * 1e6;
        };
        EXPECT_NEAR(errorAt(H, axis), 55, 1e-6);
        EXPECT_NEAR(errorAt(H, axis + std::numbers::pi / 2), -55, 1e-6);
        EXPECT_NEAR(errorAt(H, axis + std::numbers::pi / 4), 0, 1e-6);
        EXPECT_NEAR(errorAt(H / 2, axis + std::numbers::pi), 55.0 / 4, 1e-6);
        EXPECT_NEAR(m.FigureError(H * std::cos(axis), -H * std::sin(axis)) * 1e6, 55, 1e-6);
        EXPECT_NEAR(m.AstigmatismCoefficient(), 110e-6 / (2 * H * H), 1e-18);
    }
    // Zones over part of the circle fade out across their span and turn with the mirror.
    SMirrorShape side = Astigmatic(0, 0, 90);
    side.zoneErrors = {SZoneError{50, 20, 100, 0, 120}, SZoneError{30, 10, -40}};
    const CMirrorOptics m(side);
    EXPECT_NEAR(m.FigureError(0, -50) * 1e6, 100, 1e-9);   // its middle, turned to the top
    EXPECT_NEAR(m.FigureError(50, 0) * 1e6, 0, 1e-9);      // 90 degrees off: beyond its span
    EXPECT_NEAR(m.FigureError(0, 30) * 1e6, -40, 1e-9);    // the round zone, anywhere
    EXPECT_FALSE(side.IsRotationallySymmetric());
    EXPECT_TRUE(Astigmatic(0, 10, 40).IsRotationallySymmetric());
}

// The normal and the trace: against the surface's finite differences and a reflection built
// from them, for a mirror with astigmatism, a zone on one side and a round zone.
TEST(AstigmaticMirror, TheTraceUsesTheWholeNormalOfTheSurface) {
    SMirrorShape shape = Astigmatic(0.5, 35, 60);
    shape.zoneErrors = {SZoneError{45, 20, 150, 200, 90}, SZoneError{60, 15, -80}};
    ASSERT_FALSE(CMirrorOptics::Check(shape));
    const CMirrorOptics m(shape);
    RenderConfig c;
    c.mirror = shape;
    for (bool moving : {true, false}) {
        c.bMovingSource = moving;
        const CShadowgramRenderer r(c);
        ASSERT_TRUE(r.IsValid());
        for (double x : {-52.0, -40.0, 0.0, 12.0, 51.0})
            for (double y : {-44.0, -3.0, 0.0, 25.0, 48.0}) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                double gx, gy;
                NumericGradient(m, x, y, &gx, &gy);
                const SSurfacePoint2 p = m.SurfaceAt(x, y);
                EXPECT_NEAR(-p.dNormalX / p.dNormalZ, gx, 1e-9);
                EXPECT_NEAR(-p.dNormalY / p.dNormalZ, gy, 1e-9);
                EXPECT_NEAR(std::hypot(p.dNormalX, p.dNormalY, p.dNormalZ), 1, 1e-14);
                SStandState s;
                s.dKnife = 2400.37;
                s.dSource = moving ? s.dKnife : 2399.5;
                EXPECT_NEAR(r.KnifePlaneCoordinate(x, y, s),
                            IndependentCrossing(m, x, y, s.dKnife, s.dSource), 2e-7);
            }
    }
    // The pixels of the picture are those rays, every one of them.
    c.nWidth = 90;
    c.nHeight = 70;
    c.dCenterX = 44.6;
    c.dCenterY = 35.2;
    c.dRadiusPx = 30;
    CShadowgramRenderer r(c);
    SStandState s;
    s.dKnife = s.dSource = 2400.3;
    const std::vector<float>& mean = r.MeanLevels(s);
    for (int y = 0; y < c.nHeight; ++y)
        for (int x = 0; x < c.nWidth; ++x) {
            const double px = x - c.dCenterX, py = y - c.dCenterY;
            if (std::hypot(px, py) > c.dRadiusPx - 0.5) continue;
            const double b = r.Brightness(px * c.MmPerPixel(), py * c.MmPerPixel(), s);
            ASSERT_NEAR(mean[static_cast<size_t>(y * c.nWidth + x)],
                        c.dBackground + (c.dFullLevel - c.dBackground) * b, 1e-3)
                << x << "," << y;
        }
}

// The turned tests' law: along the horizontal diameter the astigmatism moves every zone's
// null by ΔR = −2R²a·cos 2(θa + φ), the axis θa on the mirror turned by φ on the stand (for
// the fixed source the midpoint reading moves by as much). Found on the picture's brightness,
// independently of the optics' own null; the optics' ZoneNull agrees with the picture.
TEST(AstigmaticMirror, TurnedTestsSeeTheRadiusChangeOfTheLaw) {
    struct Case {
        double waves, axis, rotation;
        bool moving;
    } cases[] = {
        {0.1, 0, 0, true},    {0.3, 20, 0, true},   {0.5, 35, 60, true},  {0.3, 35, 120, true},
        {0.5, 80, -45, true}, {0.2, 10, 30, false}, {0.5, 35, 0, false},  {0.4, 45, 0, true},
    };
    const double R = 2400, source = 2399.5;
    for (const Case& k : cases) {
        SMirrorShape shape = Astigmatic(k.waves, k.axis, k.rotation);
        RenderConfig c;
        c.mirror = shape;
        c.bMovingSource = k.moving;
        const CShadowgramRenderer r(c);
        ASSERT_TRUE(r.IsValid());
        const CMirrorOptics& m = r.Optics();
        const double a = m.AstigmatismCoefficient();
        const double law = -2 * R * R * a * std::cos(2 * (k.axis + k.rotation) * kDeg);
        for (double h : {15.0, 45.0, 72.0}) {
            SCOPED_TRACE(testing::Message() << k.waves << " wave, axis " << k.axis << ", turned "
                                            << k.rotation << (k.moving ? " moving" : " fixed")
                                            << ", h " << h);
            const double symmetric = k.moving ? m.MovingSourceNull(h) : m.FixedSourceNull(h, source);
            const double rendered = RenderedNull(r, h, k.moving, source, symmetric);
            // Readings are normal intercepts: the fixed source's midpoint of knife and source.
            auto reading = [&](double knife) { return k.moving ? knife : (knife + source) / 2; };
            const double shift = reading(rendered) - reading(symmetric);
            // First order in a and in h / R: within 1 % of the largest shift (2R²a), 1e-5 mm.
            EXPECT_NEAR(shift, law, 0.01 * 2 * R * R * a + 1e-5);
            EXPECT_NEAR(m.ZoneNull(h, k.moving, source), rendered, 2e-6);
        }
    }
    // A round mirror's zone null is the symmetric one, exactly.
    const CMirrorOptics round(Astigmatic(0, 30, 50));
    for (double h : {10.0, 75.0}) {
        EXPECT_EQ(round.ZoneNull(h, true, 0), round.MovingSourceNull(h));
        EXPECT_EQ(round.ZoneNull(h, false, 2399.5), round.FixedSourceNull(h, 2399.5));
    }
}

TEST(AstigmaticMirror, ParsesSizesAndRefusesWhatCannotBeTraced) {
    std::string error;
    EXPECT_DOUBLE_EQ(*ParseAstigmatismSize("0.3wave", 550, &error), 82.5);
    EXPECT_DOUBLE_EQ(*ParseAstigmatismSize("0.3w", 500, &error), 75);
    EXPECT_DOUBLE_EQ(*ParseAstigmatismSize("1waves", 550, &error), 275);
    EXPECT_DOUBLE_EQ(*ParseAstigmatismSize("80nm", 550, &error), 80);
    for (const char* bad : {"", "0.3", "nm", "-5nm", "3mm", "0.3 wave", "1e999nm", "x0.3w"}) {
        error.clear();
        EXPECT_FALSE(ParseAstigmatismSize(bad, 550, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    auto z = ParseZoneError("50:10:-100:270:90", &error);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->dAzimuthDeg, 270);
    EXPECT_EQ(z->dSpanDeg, 90);
    for (const char* bad : {"50:10:100:0", "50:10:100:0:0", "50:10:100:0:400", "5:10:100:0:90"})
        EXPECT_FALSE(ParseZoneError(bad, &error)) << bad;

    SMirrorShape s = Astigmatic(0.3, 0, 0);
    EXPECT_FALSE(CMirrorOptics::Check(s));
    s.astigmatism.dSurfacePvNm = NAN;
    EXPECT_TRUE(CMirrorOptics::Check(s));
    s = Astigmatic(0.3, 0, INFINITY);
    EXPECT_TRUE(CMirrorOptics::Check(s));
    s = Astigmatic(0, 0, 0);
    s.zoneErrors = {SZoneError{3, 10, 100, 0, 90}};  // a part-circle zone over the centre
    EXPECT_TRUE(CMirrorOptics::Check(s));
    s.zoneErrors = {SZoneError{40, 0.5, -1e6, 0, 90}};  // a 1 mm groove on one side
    EXPECT_TRUE(CMirrorOptics::Check(s));
}
