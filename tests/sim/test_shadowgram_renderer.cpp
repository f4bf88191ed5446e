// The shadowgram as geometric optics predicts it: properties, not golden images.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sim/ShadowgramRenderer.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

RenderConfig Config(bool moving) {
    RenderConfig c;
    c.bMovingSource = moving;
    return c;
}

// The tester with the knife at `knife`; the source rides with it, or stays at `fixedSource`.
SStandState At(const RenderConfig& c, double knife, double edge, double fixedSource) {
    SStandState s;
    s.dKnife = knife;
    s.dKnifeEdge = edge;
    s.dSource = c.bMovingSource ? knife : fixedSource;
    return s;
}

// Right-minus-left brightness of the zone's circle on the arcs the measurement samples
// (1 to 45 degrees above and below the horizontal), in units of full brightness.
double ZoneDiff(const CShadowgramRenderer& r, double h, const SStandState& s) {
    double total = 0;
    for (int i = 1; i <= 45; ++i) {
        const double x = h * std::cos(i * kDeg), y = h * std::sin(i * kDeg);
        total += r.Brightness(x, y, s) + r.Brightness(x, -y, s) - r.Brightness(-x, y, s) -
                 r.Brightness(-x, -y, s);
    }
    return total / 90;
}

double MeanCos() {
    double sum = 0;
    for (int i = 1; i <= 45; ++i) sum += std::cos(i * kDeg);
    return sum / 45;
}

// Mean level over the mirror's disc in the noise-free picture.
double DiscMean(CShadowgramRenderer& r, const SStandState& s) {
    const RenderConfig& c = r.Config();
    const std::vector<float>& mean = r.MeanLevels(s);
    double sum = 0;
    int n = 0;
    for (int y = 0; y < c.nHeight; ++y)
        for (int x = 0; x < c.nWidth; ++x)
            if (std::hypot(x - c.dCenterX, y - c.dCenterY) < c.dRadiusPx - 1) {
                sum += mean[y * c.nWidth + x];
                ++n;
            }
    return sum / n;
}

}  // namespace

TEST(ShadowgramRenderer, ZoneIsEvenlyGreyWithTheKnifeAtItsNull) {
    const double start = 2399.5;
    for (bool moving : {true, false}) {
        const CShadowgramRenderer r(Config(moving));
        ASSERT_TRUE(r.IsValid());
        for (double h : {10.8125, 40.0, 74.1875}) {
            SCOPED_TRACE(testing::Message() << (moving ? "moving" : "fixed") << " h " << h);
            const double null = moving ? r.Optics().MovingSourceNull(h)
                                       : r.Optics().FixedSourceNull(h, start);
            const SStandState s = At(r.Config(), null, 0.013, start);
            const double b0 = r.Brightness(h, 0, s);
            EXPECT_NEAR(b0, 0.5 + 0.013 / 0.1, 1e-9);  // the blade halves the slit's image
            for (int deg = 0; deg < 360; deg += 15)
                EXPECT_NEAR(r.Brightness(h * std::cos(deg * kDeg), h * std::sin(deg * kDeg), s),
                            b0, 1e-9);
            EXPECT_NEAR(ZoneDiff(r, h, s), 0.0, 1e-9);
            // 0.1 mm off its null the zone is not even: the trace is exact, not paraxial.
            EXPECT_GT(std::abs(ZoneDiff(r, h, At(r.Config(), null + 0.1, 0.013, start))), 1e-3);
        }
    }
}

// Diff = (2 g h / (R w)) (L - X) <cos> while neither side saturates: g = 2 for a moving source
// (its image moves twice as fast as the knife), 1 for a fixed one; positive beyond the null.
TEST(ShadowgramRenderer, ZoneDifferenceIsLinearInTheKnifePositionAndZeroAtTheNull) {
    const double start = 2399.5, h = 40.0;
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "moving" : "fixed");
        const CShadowgramRenderer r(Config(moving));
        const double null = moving ? r.Optics().MovingSourceNull(h)
                                   : r.Optics().FixedSourceNull(h, start);
        const double g = moving ? 2 : 1;
        for (double dl : {-0.3, -0.1, -0.02, 0.02, 0.1, 0.3}) {
            const double diff = ZoneDiff(r, h, At(r.Config(), null + dl, 0.0, start));
            EXPECT_NEAR(diff, 2 * g * h / (2400 * 0.1) * dl * MeanCos(), 0.01 * std::abs(diff))
                << dl;
            EXPECT_EQ(diff > 0, dl > 0) << dl;
            // The transverse edge position does not move the null or change the slope.
            EXPECT_NEAR(ZoneDiff(r, h, At(r.Config(), null + dl, 0.01, start)), diff, 1e-9);
        }
    }
}

TEST(ShadowgramRenderer, KnifeIntoTheBeamDarkensTheMirror) {
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "moving" : "fixed");
        CShadowgramRenderer r(Config(moving));
        const RenderConfig& c = r.Config();
        // With the knife midway between the nulls of centre and rim no part of the mirror is
        // wholly dark or wholly lit at the half-cut point.
        const double knife = moving ? 2400.58 : 2401.67;
        double previous = 1e9;
        for (double edge = 0.2; edge >= -0.2; edge -= 0.0025 * 8) {
            const double mean = DiscMean(r, At(c, knife, edge, 2399.5));
            EXPECT_LE(mean, previous + 1e-9) << edge;
            previous = mean;
        }
        EXPECT_NEAR(DiscMean(r, At(c, knife, 0.2, 2399.5)), c.dFullLevel, 1e-3);
        EXPECT_NEAR(DiscMean(r, At(c, knife, -0.2, 2399.5)), c.dBackground, 1e-3);
        // One knife step of 1/400 mm at the half-cut point moves the mean by w/400 of the span.
        const double step = DiscMean(r, At(c, knife, 0.0025, 2399.5)) -
                            DiscMean(r, At(c, knife, 0.0, 2399.5));
        EXPECT_NEAR(step, (c.dFullLevel - c.dBackground) * 0.0025 / 0.1, 0.2);
    }
}

TEST(ShadowgramRenderer, PictureShowsTheDiscWhereConfiguredWithTheRightSideBrighterBeyondNull) {
    CShadowgramRenderer r(Config(true));
    const RenderConfig& c = r.Config();
    SStandState withdrawn;
    withdrawn.dKnife = withdrawn.dSource = 2000;  // anywhere: the blade is out of the beam
    withdrawn.bKnifeWithdrawn = true;
    const std::vector<float> lit = r.MeanLevels(withdrawn);
    auto at = [&](const std::vector<float>& v, double x, double y) {
        return v[static_cast<int>(std::lround(y)) * c.nWidth + static_cast<int>(std::lround(x))];
    };
    const double cx = std::round(c.dCenterX), cy = std::round(c.dCenterY);
    EXPECT_FLOAT_EQ(at(lit, cx, cy), 220);
    EXPECT_FLOAT_EQ(at(lit, cx + 198, cy), 220);
    EXPECT_FLOAT_EQ(at(lit, cx - 202, cy), 6);
    EXPECT_FLOAT_EQ(at(lit, cx, cy - 202), 6);
    EXPECT_FLOAT_EQ(at(lit, 0, 0), 6);
    // The soft rim: a pixel the disc's edge crosses gets part of the light.
    const float rim = lit[static_cast<int>(cy) * c.nWidth + static_cast<int>(std::floor(c.dCenterX + 200.3))];
    EXPECT_GT(rim, 6);
    EXPECT_LT(rim, 220);

    // Knife 0.3 mm beyond the 70 % zone's null: image columns right of the centre are brighter.
    const double null = r.Optics().MovingSourceNull(52.5);
    const std::vector<float> cut = r.MeanLevels(At(c, null + 0.3, 0.0, 0));
    const double dx = 52.5 / c.MmPerPixel();
    EXPECT_GT(at(cut, c.dCenterX + dx, c.dCenterY), at(cut, c.dCenterX - dx, c.dCenterY) + 20);
}

// The noise-free picture, pixel by pixel, against the ray traced on its own for the pixel's
// place on the mirror: the pixels are traced in runs (several at a time where the processor can),
// and every pixel of every run, its first and its last, must be the one it stands for.
TEST(ShadowgramRenderer, MeanLevelsTraceEveryPixelOfTheDisc) {
    RenderConfig c = Config(false);
    c.nWidth = 97;
    c.nHeight = 71;
    c.dCenterX = 47.3;
    c.dCenterY = 33.6;
    c.dRadiusPx = 30;
    CShadowgramRenderer r(c);
    ASSERT_TRUE(r.IsValid());
    const double null = r.Optics().FixedSourceNull(50, 2399.5);
    SStandState withdrawn = At(c, null, 0, 2399.5);
    withdrawn.bKnifeWithdrawn = true;
    for (const SStandState& s : {At(c, null + 0.2, 0.01, 2399.5), At(c, null - 0.4, -0.03, 2399.5),
                                 withdrawn}) {
        const std::vector<float>& mean = r.MeanLevels(s);
        int checked = 0;
        for (int y = 0; y < c.nHeight; ++y) {
            for (int x = 0; x < c.nWidth; ++x) {
                const double px = x - c.dCenterX, py = y - c.dCenterY;
                const double level = mean[static_cast<size_t>(y * c.nWidth + x)];
                if (std::hypot(px, py) > c.dRadiusPx + 0.5) {
                    ASSERT_EQ(level, static_cast<float>(c.dBackground)) << x << "," << y;
                    continue;
                }
                if (std::hypot(px, py) > c.dRadiusPx - 0.5) continue;  // the soft rim
                const double b = r.Brightness(px * c.MmPerPixel(), py * c.MmPerPixel(), s);
                ASSERT_NEAR(level, c.dBackground + (c.dFullLevel - c.dBackground) * b, 1e-3)
                    << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 2500);
    }
}

TEST(ShadowgramRenderer, TheFrameDibHoldsTheLevelsOfTheGreyPicture) {
    // The camera's path, straight into the 24-bit rows (bottom row first, padded), draws the
    // same noise as the grey picture of a renderer with the same seed.
    RenderConfig c = Config(true);
    c.nWidth = 61;  // 183 bytes a row, padded to 184
    c.nHeight = 40;
    c.dCenterX = 30;
    c.dCenterY = 19;
    c.dRadiusPx = 15;
    CShadowgramRenderer a(c), b(c);
    const SStandState s = At(c, 2400.2, 0.0, 0);
    std::vector<uint8_t> grey;
    CGreyDib dib;
    for (int frame = 0; frame < 2; ++frame) {
        a.RenderGrey(s, grey);
        ASSERT_TRUE(b.RenderDib(s, dib));
        ASSERT_EQ(dib.Size(), 40u + 184u * 40u);
        const BITMAPINFOHEADER* h = dib.Header();
        EXPECT_EQ(h->biWidth, 61);
        EXPECT_EQ(h->biHeight, 40);
        EXPECT_EQ(h->biBitCount, 24);
        const uint8_t* bits = reinterpret_cast<const uint8_t*>(h) + 40;
        for (int y = 0; y < c.nHeight; ++y) {
            for (int x = 0; x < c.nWidth; ++x) {
                const uint8_t* p = bits + (c.nHeight - 1 - y) * 184 + 3 * x;
                const uint8_t g = grey[static_cast<size_t>(y * c.nWidth + x)];
                ASSERT_TRUE(p[0] == g && p[1] == g && p[2] == g) << frame << ": " << x << "," << y;
            }
        }
    }
}

TEST(ShadowgramRenderer, NoiseIsSeededAndReproducible) {
    RenderConfig c = Config(true);
    c.nSeed = 42;
    CShadowgramRenderer a(c), b(c);
    const SStandState s = At(c, 2400.2, 0.0, 0);
    std::vector<uint8_t> fa, fb, first;
    for (int frame = 0; frame < 3; ++frame) {
        a.RenderGrey(s, fa);
        b.RenderGrey(s, fb);
        ASSERT_EQ(fa, fb) << frame;
        if (frame == 0) first = fa;
        else EXPECT_NE(fa, first) << "every exposure draws fresh noise";
    }
    a.Reseed();
    a.RenderGrey(s, fa);
    EXPECT_EQ(fa, first);
    c.nSeed = 43;
    CShadowgramRenderer other(c);
    other.RenderGrey(s, fb);
    EXPECT_NE(fb, first);
}

// Read noise everywhere, shot noise growing with the signal: variance = 2^2 + level / 40.
TEST(ShadowgramRenderer, NoiseHasTheConfiguredSpread) {
    RenderConfig c = Config(true);
    CShadowgramRenderer r(c);
    SStandState lit;
    lit.dKnife = lit.dSource = 2400;
    lit.bKnifeWithdrawn = true;
    std::vector<uint8_t> grey;
    struct Sum { double n = 0, s = 0, s2 = 0; } back, mirror;
    for (int frame = 0; frame < 2; ++frame) {
        r.RenderGrey(lit, grey);
        for (int y = 0; y < c.nHeight; ++y)
            for (int x = 0; x < c.nWidth; ++x) {
                const double d = std::hypot(x - c.dCenterX, y - c.dCenterY);
                Sum* sum = d < 190 ? &mirror : (d > 210 ? &back : nullptr);
                if (!sum) continue;
                const double v = grey[y * c.nWidth + x];
                sum->n += 1;
                sum->s += v;
                sum->s2 += v * v;
            }
    }
    auto mean = [](const Sum& s) { return s.s / s.n; };
    auto sd = [&](const Sum& s) { return std::sqrt(s.s2 / s.n - mean(s) * mean(s)); };
    EXPECT_NEAR(mean(back), 6.0, 0.05);
    EXPECT_NEAR(mean(mirror), 220.0, 0.05);
    // Rounding to whole levels adds 1/12 level squared.
    EXPECT_NEAR(sd(back), std::sqrt(4 + 6 / 40.0 + 1 / 12.0), 0.05);
    EXPECT_NEAR(sd(mirror), std::sqrt(4 + 220 / 40.0 + 1 / 12.0), 0.05);

    c.dReadNoise = 0;
    c.dElectronsPerLevel = 0;
    CShadowgramRenderer quiet(c);
    quiet.RenderGrey(lit, grey);
    const std::vector<float>& m = quiet.MeanLevels(lit);
    for (size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(grey[i], std::lround(m[i])) << i;
}

TEST(ShadowgramRenderer, RejectsConfigurationsItCannotRender) {
    struct Case {
        const char* what;
        void (*change)(RenderConfig&);
    } cases[] = {
        {"slit", [](RenderConfig& c) { c.dSlitWidth = 0; }},
        {"width", [](RenderConfig& c) { c.nWidth = 0; }},
        {"huge", [](RenderConfig& c) { c.nHeight = 100000; }},
        {"radius", [](RenderConfig& c) { c.dRadiusPx = -1; }},
        {"centre", [](RenderConfig& c) { c.dCenterX = NAN; }},
        {"level", [](RenderConfig& c) { c.dFullLevel = 300; }},
        {"background", [](RenderConfig& c) { c.dBackground = 230; }},
        {"noise", [](RenderConfig& c) { c.dReadNoise = -1; }},
        {"mirror", [](RenderConfig& c) { c.mirror.dRoc = 0; }},
    };
    for (const auto& k : cases) {
        RenderConfig c;
        k.change(c);
        CShadowgramRenderer r(c);
        EXPECT_FALSE(r.IsValid()) << k.what;
        EXPECT_TRUE(r.Error() && !r.Error()->empty()) << k.what;
    }
    // An invalid renderer hands out no picture.
    RenderConfig c;
    c.dSlitWidth = -1;
    CShadowgramRenderer r(c);
    std::vector<uint8_t> grey(3, 1);
    r.RenderGrey(SStandState(), grey);
    EXPECT_TRUE(grey.empty());
}
