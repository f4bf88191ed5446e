// The mirror's rim to a fraction of a pixel, and zone differences sampled on true circles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TestFrames.h"
#include "imaging/IntensityBitmap.h"
#include "imaging/MirrorCircleFit.h"
#include "imaging/PreciseZoneScan.h"

namespace {

// Grey value of a pixel whose centre lies at (x, y): the picture as a function of position.
using Field = std::function<double(double x, double y)>;

// Frames of the field, each with its own rounding dither so that the mean keeps fractions of a
// grey level, accumulated as a sample.
// Without dither the frames round each value alike (symmetric pictures stay symmetric).
void Sample(CIntensityBitmap& image, int w, int h, const Field& field, int frames = 5,
            bool dithered = true) {
    for (int f = 0; f < frames; ++f) {
        const CTestFrame frame(w, h, 24, [&](int x, int y) {
            // A fixed pattern in [-0.5, 0.5), different in every frame.
            const double dither =
                dithered ? std::fmod((x * 0.6180339 + y * 0.4142135 + f * 0.2360679), 1.0) - 0.5 : 0.0;
            return Grey(static_cast<int>(std::floor(field(x, y) + 0.5 + dither)));
        });
        if (f == 0) image.ResetSums(frame.Header());
        image.AddFrame(frame.Header());
    }
}

// A lit disc with a soft rim: each pixel lit by the part of a one-pixel ramp inside radius r.
Field SoftDisc(double cx, double cy, double r, double inside = 220, double outside = 6) {
    return [=](double x, double y) {
        const double cover = std::clamp(r + 0.5 - std::hypot(x - cx, y - cy), 0.0, 1.0);
        return outside + (inside - outside) * cover;
    };
}

}  // namespace

TEST(FitMirrorCircle, FindsCentreAndRadiusToAFractionOfAPixel) {
    struct Case {
        int w, h;
        double cx, cy, r;
        int roughDx, roughDy, roughDr;  // how far off the integer frame is
    };
    const Case cases[] = {
        {200, 160, 100.3, 79.6, 50.25, 0, 0, 0},
        {200, 160, 97.71, 83.2, 61.8, 3, -2, -4},
        {640, 480, 330.4, 235.7, 200.0, 0, 1, -1},
        {120, 120, 60.5, 60.5, 20.5, -1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << ", " << c.cy << " r " << c.r);
        CIntensityBitmap image;
        Sample(image, c.w, c.h, SoftDisc(c.cx, c.cy, c.r));
        const auto fit = FitMirrorCircle(image, static_cast<int>(c.cx) + c.roughDx,
                                         static_cast<int>(c.cy) + c.roughDy,
                                         static_cast<int>(c.r) + c.roughDr);
        ASSERT_TRUE(fit.has_value());
        EXPECT_NEAR(fit->dCenterX, c.cx, 0.01);
        EXPECT_NEAR(fit->dCenterY, c.cy, 0.01);
        EXPECT_NEAR(fit->dRadius, c.r, 0.01);
        EXPECT_LT(fit->dResidual, 0.1);
        EXPECT_GT(fit->nPoints, 40);
    }
}

TEST(FitMirrorCircle, ShadingAcrossTheDiscAndADarkSpeckOnTheRimDoNotMoveIt) {
    // The knife left a little in: the disc darkens towards the right. A dark speck sits on the
    // rim at the top left.
    const Field disc = SoftDisc(100.4, 80.3, 55.0);
    const Field picture = [&](double x, double y) {
        double v = disc(x, y);
        if (std::hypot(x - 100.4, y - 80.3) < 55.5) v *= 1.0 - 0.3 * (x - 45) / 110;
        if (std::hypot(x - 72, y - 33) < 3) v = 6;
        return v;
    };
    CIntensityBitmap image;
    Sample(image, 200, 160, picture);
    const auto fit = FitMirrorCircle(image, 100, 80, 55);
    ASSERT_TRUE(fit.has_value());
    EXPECT_NEAR(fit->dCenterX, 100.4, 0.03);
    EXPECT_NEAR(fit->dCenterY, 80.3, 0.03);
    EXPECT_NEAR(fit->dRadius, 55.0, 0.03);
}

TEST(FitMirrorCircle, RefusesWhatIsNoWholeRim) {
    struct Case {
        const char* name;
        int w, h;
        Field field;
        double x, y, r;
    };
    const Case cases[] = {
        {"uniform picture", 120, 100, [](double, double) { return 120.0; }, 60, 50, 30},
        {"disc past the right border", 120, 100, SoftDisc(95, 50, 40), 95, 50, 40},
        {"rough radius under 8 px", 60, 60, SoftDisc(30, 30, 6), 30, 30, 6},
        {"rough frame far off the disc", 200, 160, SoftDisc(60, 80, 30), 140, 80, 30},
    };
    for (const Case& c : cases) {
        CIntensityBitmap image;
        Sample(image, c.w, c.h, c.field);
        EXPECT_FALSE(FitMirrorCircle(image, c.x, c.y, c.r).has_value()) << c.name;
    }
    CIntensityBitmap empty;
    EXPECT_FALSE(FitMirrorCircle(empty, 50, 50, 20).has_value());
}

TEST(PreciseZoneDifference, LinearShadingGivesItsExactDifference) {
    // Brightness rising by g levels a pixel to the right: the right arcs lie on average
    // rho * sin(45) / (pi / 4) right of the centre, the left ones as far left.
    const double g = 0.4;
    CIntensityBitmap image;
    Sample(image, 160, 120, [&](double x, double) { return 100 + g * (x - 80); });
    for (double rho : {5.0, 17.3, 33.75}) {
        const auto d = PreciseZoneDifference(image, 80.37, 60.81, rho);
        ASSERT_TRUE(d.has_value());
        const double expected = g * 2 * rho * std::sin(M_PI / 4) / (M_PI / 4);
        EXPECT_NEAR(*d, expected, 0.01 * expected + 0.02) << rho;
    }
}

TEST(PreciseZoneDifference, SymmetricPictureGivesZeroAndTheSignFollowsTheBrighterSide) {
    CIntensityBitmap symmetric, right;
    // Mirror-symmetric about column 60, with structure along both axes.
    Sample(symmetric, 121, 100, [](double x, double y) {
        return 120 + 40 * std::cos((x - 60) * 0.3) + 0.5 * y;
    }, 1, false);
    Sample(right, 121, 100, [](double x, double) { return x > 60 ? 200.0 : 40.0; }, 1, false);
    for (double rho : {3.5, 12.0, 30.25}) {
        EXPECT_NEAR(*PreciseZoneDifference(symmetric, 60, 50, rho), 0.0, 1e-9) << rho;
        EXPECT_GT(*PreciseZoneDifference(right, 60, 50, rho), 100.0) << rho;
    }
}

// A zone whose null curves across its circle (the flank of a zonal error): right and left
// halves shade with opposite signs in proportion to (r - rho)^2, so the true difference at
// rho is zero. The interpolation's blur alone would read about a sixth of the curvature.
TEST(PreciseZoneDifference, BlurAcrossTheCircleIsTakenOut) {
    const double cx = 80.3, cy = 60.6, rho = 24.4, k = 4.0;
    CIntensityBitmap image;
    Sample(image, 160, 120, [&](double x, double y) {
        const double r = std::hypot(x - cx, y - cy);
        return 128 + k * (x - cx) / r * (r - rho) * (r - rho);
    }, 1);
    const auto d = PreciseZoneDifference(image, cx, cy, rho);
    ASSERT_TRUE(d.has_value());
    // The blur would give k * 0.9 * (1/6) ~ 0.6 levels.
    EXPECT_LT(std::abs(*d), 0.1);
}

TEST(PreciseZoneDifference, NothingWithoutFramesOffThePictureOrForNoRadius) {
    CIntensityBitmap none;
    EXPECT_FALSE(PreciseZoneDifference(none, 10, 10, 5).has_value());
    CIntensityBitmap image;
    Sample(image, 60, 40, [](double, double) { return 100.0; }, 1);
    EXPECT_FALSE(PreciseZoneDifference(image, 30, 20, 0).has_value());
    EXPECT_FALSE(PreciseZoneDifference(image, 30, 20, -2).has_value());
    // The arcs reach 0.7 rho up and down, rho right and left: column 59.5 needs column 60.
    EXPECT_FALSE(PreciseZoneDifference(image, 30, 20, 29.5).has_value());
    EXPECT_FALSE(PreciseZoneDifference(image, 30, 20, NAN).has_value());
    EXPECT_TRUE(PreciseZoneDifference(image, 30, 20, 27).has_value());
}

// Each half against the arcs along the knife's edge: a shading linear across the picture
// shows in both halves alike, half the right-minus-left difference each; a shading of the
// right half alone shows in the right half only; brightness that changes up and down the
// picture (along the edge) shows in neither.
TEST(PreciseZoneHalves, EachHalfAgainstTheArcsAlongTheEdge) {
    const double cx = 60.3, cy = 58.7, rho = 30;
    struct Case {
        Field field;
        double right, left;  // expected, grey levels
        double tolerance;
    } cases[] = {
        {[=](double x, double) { return 120 + 0.5 * (x - cx); }, 0, 0, 0.05},
        // 8 levels brighter on the right-hand quarter of the disc, up to 45 degrees either way.
        {[=](double x, double y) { return 120 + (x - cx > std::abs(y - cy) ? 8.0 : 0.0); }, 0, 0, 0.3},
        {[=](double, double y) { return 120 + 0.4 * (y - cy); }, 0, 0, 0.05},
    };
    // The linear shading: the arcs' mean x is rho <cos> on either side.
    double meanCos = 0;
    for (int k = 0; k < 1000; ++k) meanCos += std::cos((-45 + 90 * (k + 0.5) / 1000) * M_PI / 180) / 1000;
    cases[0].right = cases[0].left = 0.5 * rho * meanCos;
    // The quarter's edges run through the arcs' ends, where the interpolation shares a pixel
    // with the arcs beside: a little of it is lost there.
    cases[1].right = 7.75;
    for (const Case& c : cases) {
        CIntensityBitmap image;
        Sample(image, 120, 120, c.field);
        const auto halves = PreciseZoneHalves(image, cx, cy, rho);
        ASSERT_TRUE(halves);
        const auto diff = PreciseZoneDifference(image, cx, cy, rho);
        EXPECT_NEAR(halves->dRight, c.right, c.tolerance);
        EXPECT_NEAR(halves->dLeft, c.left, c.tolerance);
        // The halves together are the zone's difference.
        EXPECT_NEAR(halves->dRight + halves->dLeft, *diff, 0.05);
    }
    CIntensityBitmap empty;
    EXPECT_FALSE(PreciseZoneHalves(empty, cx, cy, rho));
}
