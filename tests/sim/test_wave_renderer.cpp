// The wave-optics shadowgram against what is known of the knife-edge test: the geometric
// picture far from the null, the knife edge on the Airy pattern of a perfect sphere, the bright
// rim, the energy the knife passes, and the signs and factors a renderer can get wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "sim/PupilPhase.h"
#include "sim/ShadowgramRenderer.h"
#include "sim/WaveRenderer.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// The picture in units of the uncut mirror's brightness: no background, no noise.
RenderConfig Unit(RenderConfig c = RenderConfig()) {
    c.dBackground = 0;
    c.dFullLevel = 1;
    return c;
}

// A small mirror in the middle of a wider picture: every row's transform lies inside the picture,
// so all the light the knife passes is seen.
RenderConfig SmallInWide(RenderConfig c = RenderConfig()) {
    c = Unit(c);
    c.nWidth = 360;
    c.nHeight = 120;
    c.dCenterX = 180.3;
    c.dCenterY = 60.4;
    c.dRadiusPx = 40;
    return c;
}

SStandState At(double knife, double edge, double source) {
    SStandState s;
    s.dKnife = knife;
    s.dKnifeEdge = edge;
    s.dSource = source;
    return s;
}

// The picture at mirror point (x, y) mm, interpolated between pixels.
double Sample(const std::vector<float>& p, const RenderConfig& c, double x, double y) {
    const double px = c.dCenterX + x / c.MmPerPixel(), py = c.dCenterY + y / c.MmPerPixel();
    const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
    const double tx = px - ix, ty = py - iy;
    auto at = [&](int col, int row) { return static_cast<double>(p[row * c.nWidth + col]); };
    return (1 - ty) * ((1 - tx) * at(ix, iy) + tx * at(ix + 1, iy)) +
           ty * ((1 - tx) * at(ix, iy + 1) + tx * at(ix + 1, iy + 1));
}

// Right-minus-left brightness of the zone on the arcs the measurement samples (1 to 45 degrees
// above and below the horizontal diameter), in units of full brightness.
double ZoneDiff(const std::vector<float>& p, const RenderConfig& c, double h) {
    double total = 0;
    for (int i = 1; i <= 45; ++i) {
        const double x = h * std::cos(i * kDeg), y = h * std::sin(i * kDeg);
        total += Sample(p, c, x, y) + Sample(p, c, x, -y) - Sample(p, c, -x, y) -
                 Sample(p, c, -x, -y);
    }
    return total / 90;
}

double DiscMean(const std::vector<float>& p, const RenderConfig& c) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < c.nHeight; ++y)
        for (int x = 0; x < c.nWidth; ++x)
            if (std::hypot(x - c.dCenterX, y - c.dCenterY) < c.dRadiusPx - 1) {
                sum += p[static_cast<size_t>(y * c.nWidth + x)];
                ++n;
            }
    return sum / n;
}

double Total(const std::vector<float>& p) {
    double sum = 0;
    for (float v : p) sum += v;
    return sum;
}

// The field a half-plane passes when it cuts the spectrum of a real, even pupil row at its centre
// is half the row plus i/2 its Hilbert transform across the edge. For a uniform chord of half
// length a the transform is ln|(x + a) / (x - a)| / pi; on a periodic grid of length T, as a
// discrete transform holds it, ln|sin(pi (x + a) / T) / sin(pi (x - a) / T)| / pi.
double CutSphere(double x, double y, double rim, double period = 0) {
    const double a = std::sqrt(rim * rim - y * y);
    const double hilbert =
        period > 0 ? std::log(std::abs(std::sin(std::numbers::pi * (x + a) / period) /
                                       std::sin(std::numbers::pi * (x - a) / period))) /
                         std::numbers::pi
                   : std::log(std::abs((x + a) / (x - a))) / std::numbers::pi;
    return 0.25 * (1 + hilbert * hilbert);
}

}  // namespace

TEST(WaveRenderer, WithTheKnifeOutOfTheLightTheMirrorIsTheGeometricDisc) {
    // Withdrawn, and standing beyond all the light (through both transforms), the picture is the
    // aperture: the part of each pixel the disc covers, as the geometric renderer draws it.
    const RenderConfig c = Unit();
    CShadowgramRenderer geometric(c);
    CWaveRenderer wave(c);
    ASSERT_TRUE(wave.IsValid());
    SStandState withdrawn = At(2400.2, 0, 2400.2);
    withdrawn.bKnifeWithdrawn = true;
    const std::vector<float> disc = geometric.MeanLevels(withdrawn);
    auto worst = [&](const std::vector<float>& p) {
        double most = 0;
        for (size_t i = 0; i < disc.size(); ++i) most = std::max(most, std::abs(double{p[i]} - disc[i]));
        return most;
    };
    EXPECT_LT(worst(wave.Intensity(withdrawn)), 1e-6);
    EXPECT_LT(worst(wave.Intensity(At(2400.2, 5.0, 2400.2))), 1e-4);
    const std::vector<float>& shut = wave.Intensity(At(2400.2, -5.0, 2400.2));
    EXPECT_LT(*std::max_element(shut.begin(), shut.end()), 1e-6f);
}

TEST(WaveRenderer, TheKnifeOnTheAiryCentreOfASphereCutsTheKnownPicture) {
    // A perfect sphere at its centre of curvature, a point source, the edge through the Airy
    // centre: a quarter of full brightness along the diameter parallel to the edge, brighter
    // towards the rim across it (0.28 at half the radius, 0.47 at 0.9, 0.33 at 0.9 of the radius
    // 60 degrees off). A transform padded to two mirror widths holds the field as a periodic
    // row, whose formula it meets closely; padded to eight it meets the open line's.
    RenderConfig c = Unit();
    c.mirror.dConic = 0;
    c.dSlitWidth = 1e-9;
    const double rim = c.mirror.dDiameter / 2;
    struct SPoint {
        double dRadius, dAngleDeg, dOpenLine;
    };
    const SPoint points[] = {{0, 0, 0.25},      {0.5, 90, 0.25},   {0.9, 90, 0.25},
                             {0.5, 0, 0.2806},  {0.9, 0, 0.4696},  {0.9, 180, 0.4696},
                             {0.9, 60, 0.3328}, {0.75, 0, 0.3459}};
    for (const SPoint& q : points) {
        const double x = q.dRadius * rim * std::cos(q.dAngleDeg * kDeg);
        const double y = q.dRadius * rim * std::sin(q.dAngleDeg * kDeg);
        EXPECT_NEAR(CutSphere(x, y, rim), q.dOpenLine, 5e-4) << q.dRadius << " at " << q.dAngleDeg;
    }
    for (double padding : {2.0, 8.0}) {
        SWaveOptions o;
        o.dPadding = padding;
        CWaveRenderer wave(c, o);
        const std::vector<float>& p = wave.Intensity(At(c.mirror.dRoc, 0, c.mirror.dRoc));
        const double period = wave.Grid().nPoints * wave.Grid().dPitch;
        for (const SPoint& q : points) {
            SCOPED_TRACE(testing::Message() << "padding " << padding << ", " << q.dRadius
                                            << " of the radius at " << q.dAngleDeg << " deg");
            // The pixel nearest the point, and the formulas at that pixel.
            const int px = static_cast<int>(std::lround(
                c.dCenterX + q.dRadius * c.dRadiusPx * std::cos(q.dAngleDeg * kDeg)));
            const int py = static_cast<int>(std::lround(
                c.dCenterY - q.dRadius * c.dRadiusPx * std::sin(q.dAngleDeg * kDeg)));
            const double x = (px - c.dCenterX) * c.MmPerPixel(), y = (py - c.dCenterY) * c.MmPerPixel();
            const double seen = p[static_cast<size_t>(py * c.nWidth + px)];
            EXPECT_NEAR(seen, CutSphere(x, y, rim, period), 0.005);
            if (padding >= 8) {
                EXPECT_NEAR(seen, CutSphere(x, y, rim), 0.008);
            }
        }
        // The bright rim: across the edge the brightest pixels of the horizontal diameter lie at
        // the rim on both sides, far brighter than the uncut mirror; along the edge there is none.
        const int row = static_cast<int>(std::lround(c.dCenterY));
        for (int side : {-1, 1}) {
            int brightest = 0;
            float most = 0;
            for (int i = 0; i <= static_cast<int>(c.dRadiusPx) + 5; ++i) {
                const int x = static_cast<int>(std::lround(c.dCenterX)) + side * i;
                if (p[static_cast<size_t>(row * c.nWidth + x)] > most) {
                    most = p[static_cast<size_t>(row * c.nWidth + x)];
                    brightest = i;
                }
            }
            EXPECT_GT(most, 1.2f);
            EXPECT_NEAR(brightest, c.dRadiusPx, 1.0);
        }
        const int column = static_cast<int>(std::lround(c.dCenterX));
        for (int i = -static_cast<int>(c.dRadiusPx) + 1; i < c.dRadiusPx; ++i)
            EXPECT_NEAR(p[static_cast<size_t>((row + i) * c.nWidth + column)], 0.25f, 0.01f) << i;
    }
}

TEST(WaveRenderer, TheKnifePassesTheLightOnItsSideOfTheKnifePlane) {
    // The picture's energy is the knife plane's on the open side: it falls without a rise as the
    // blade comes in, from all of the mirror's to none. On the Airy centre of a sphere at its
    // null half passes, less what lies in the field's tails beyond the transform, the share of
    // the one sample the edge halves: about pi / (16 padding) of it.
    RenderConfig c = SmallInWide();
    c.mirror.dConic = 0;
    c.dSlitWidth = 1e-9;
    SStandState withdrawn = At(2400, 0, 2400);
    withdrawn.bKnifeWithdrawn = true;
    for (double padding : {2.0, 6.0}) {
        SCOPED_TRACE(testing::Message() << "padding " << padding);
        SWaveOptions o;
        o.dPadding = padding;
        CWaveRenderer wave(c, o);
        const double full = Total(wave.Intensity(withdrawn));
        const double half = Total(wave.Intensity(At(2400, 0, 2400))) / full;
        EXPECT_LE(half, 0.5);
        EXPECT_NEAR(half, 0.5 - std::numbers::pi / (16 * padding), 0.02);
    }
    // Off the null, with a slit, the energy falls step by knife step.
    c.dSlitWidth = 0.05;
    CWaveRenderer wave(c);
    const double full = Total(wave.Intensity(withdrawn));
    double last = 1.0;
    for (double edge = 0.12; edge >= -0.12; edge -= 0.0025) {
        const double passed = Total(wave.Intensity(At(2400.5, edge, 2400.5))) / full;
        EXPECT_LE(passed, last + 1e-5) << edge;
        last = passed;
    }
    EXPECT_LT(last, 0.01);
}

TEST(WaveRenderer, FarFromTheNullItShowsTheGeometricShadowgram) {
    // Far from the null the knife's shadow crosses the mirror where the rays say. What is left
    // between the two pictures are Fresnel's fringes along the shadow's edges and the rim, of the
    // scale sqrt(lambda R^2 / (g dL)) (14 to 20 mm here), and the light the rim diffracts out of
    // the disc; a fifth of the wavelength shrinks both, and the pictures then agree three times
    // closer.
    struct SCase {
        bool bMoving;
        double dOffset;  // knife from the centre of curvature, mm
        double dZoneNm;  // a raised zone at 40 mm, 15 mm wide: its flanks bend the rays
        bool bShorter;   // also at a fifth of the wavelength
    };
    const SCase cases[] = {{true, -4, 0, true},   {true, 4, 0, false},    {true, 8, 0, false},
                           {false, -8, 0, false}, {false, 8, 0, true},    {false, 16, 0, false},
                           {true, -8, 40, false}, {false, 16, -40, false}};
    for (const SCase& k : cases) {
        RenderConfig c = Unit();
        c.bMovingSource = k.bMoving;
        if (k.dZoneNm != 0) c.mirror.zoneErrors = {SZoneError{40, 15, k.dZoneNm}};
        const double source = c.mirror.dRoc;
        SStandState s = At(c.mirror.dRoc + k.dOffset, 0, k.bMoving ? c.mirror.dRoc + k.dOffset : source);
        CShadowgramRenderer geometric(c);
        // The edge where the geometric picture is half lit.
        double lo = -2, hi = 2;
        for (int i = 0; i < 40; ++i) {
            s.dKnifeEdge = (lo + hi) / 2;
            (DiscMean(geometric.MeanLevels(s), c) < 0.5 ? lo : hi) = s.dKnifeEdge;
        }
        const std::vector<float> g = geometric.MeanLevels(s);
        for (double wavelength : {550.0, 110.0}) {
            if (wavelength < 550 && !k.bShorter) continue;
            SCOPED_TRACE(testing::Message() << (k.bMoving ? "moving" : "fixed") << " " << k.dOffset
                                            << " mm, zone " << k.dZoneNm << " nm, " << wavelength << " nm");
            SWaveOptions o;
            o.dWavelengthNm = wavelength;
            CWaveRenderer wave(c, o);
            const std::vector<float>& w = wave.Intensity(s);
            const bool shorter = wavelength < 550;
            EXPECT_NEAR(DiscMean(w, c), 0.5, shorter ? 0.004 : 0.01);
            const double tolerance = shorter ? 0.02 : 0.06;
            for (double h : {30.0, 37.0, 45.0, 52.0, 60.0})
                EXPECT_NEAR(ZoneDiff(w, c, h), ZoneDiff(g, c, h), tolerance) << "zone " << h;
        }
    }
}

TEST(WaveRenderer, TheShadowFollowsTheSignOfTheDefocusAndTheTester) {
    // A perfect sphere, the blade covering the right of the knife plane with its edge on the axis.
    // Inside the centre of curvature the rays of the mirror's right half cross to the right and
    // the shadow comes from the knife's side; outside it they cross over and the left goes dark.
    // A fixed source 1.5 mm inside images itself 1.5 mm outside: with the knife there the sphere
    // greys evenly, where a source riding on the knife shows it far from its null.
    RenderConfig c = Unit();
    c.mirror.dConic = 0;
    const double r = c.mirror.dRoc;
    struct SCase {
        bool bMoving;
        double dKnife, dSource;
        int nSign;  // of every zone's right-minus-left difference; 0 even
    };
    const SCase cases[] = {{true, r - 2, r - 2, -1},     {true, r + 2, r + 2, +1},
                           {false, r - 2, r, -1},         {false, r + 2, r, +1},
                           {false, r + 1.5, r - 1.5, 0},  {true, r + 1.5, r + 1.5, +1}};
    CWaveRenderer wave(c);
    for (const SCase& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.bMoving ? "moving" : "fixed") << ", knife "
                                        << k.dKnife - r << ", source " << k.dSource - r);
        const std::vector<float>& p = wave.Intensity(At(k.dKnife, 0, k.dSource));
        for (double h : {15.0, 35.0, 55.0, 70.0}) {
            const double d = ZoneDiff(p, c, h);
            if (k.nSign == 0)
                EXPECT_NEAR(d, 0.0, 0.01) << "zone " << h;
            else
                EXPECT_GT(d * k.nSign, 0.15) << "zone " << h;
        }
    }
}

TEST(WaveRenderer, AZoneTiltsItsLightByTwiceItsSlope) {
    // The path doubles the surface: a raised zone of e shortens the path by 2 e at its crest, and
    // its flanks, sloping by e', turn the reflected light by 2 e', which the knife at the
    // sphere's null sees as the geometric renderer's rays do: zones on the flanks differ in
    // proportion to the slope. The zone is 40 mm wide, so its own diffraction spreads its light
    // by lambda R / 40 mm = 0.03 mm in the knife plane, a third of the slit's image: the pictures
    // agree to a tenth.
    RenderConfig c = Unit();
    c.mirror.dConic = 0;
    const double r = c.mirror.dRoc;
    RenderConfig flat = c;
    const CMirrorOptics flatOptics(flat.mirror);
    const CPupilPhase flatPhase(flatOptics);
    for (double nm : {60.0, -60.0}) {
        c.mirror.zoneErrors = {SZoneError{40, 40, nm}};
        const CMirrorOptics optics(c.mirror);
        const CPupilPhase phase(optics);
        const double x = 40 * std::cos(0.3), y = 40 * std::sin(0.3);
        for (double source : {r, r - 1})
            EXPECT_NEAR(phase.PathDifference(x, y, r, source) - flatPhase.PathDifference(x, y, r, source),
                        -2 * nm * 1e-6, 1e-3 * std::abs(nm) * 1e-6);
        for (bool moving : {true, false}) {
            SCOPED_TRACE(testing::Message() << nm << " nm, " << (moving ? "moving" : "fixed"));
            c.bMovingSource = moving;
            CShadowgramRenderer geometric(c);
            CWaveRenderer wave(c);
            const SStandState s = At(r, 0, r);
            const std::vector<float> g = geometric.MeanLevels(s);
            const std::vector<float>& w = wave.Intensity(s);
            for (double h : {27.0, 32.0, 47.0, 52.0}) {
                const double expected = ZoneDiff(g, c, h);
                EXPECT_GT(std::abs(expected), 0.3) << "zone " << h;
                EXPECT_NEAR(ZoneDiff(w, c, h), expected, 0.1 * std::abs(expected)) << "zone " << h;
            }
        }
    }
}

TEST(WaveRenderer, ASlitIsTheMeanOfItsPoints) {
    // An incoherent slit: its picture is the mean of the pictures of point sources across it.
    // The renderer joins intensities a knife-plane sample (0.4 Airy radii) apart by straight
    // lines; near the rim, where the intensity bends most with the knife's position, that is
    // within half a percent, and the zone differences within a fifth of a grey level.
    RenderConfig c = SmallInWide();
    const double knife = CMirrorOptics(c.mirror).MovingSourceNull(45);  // a zone's null
    const double edge = 0.013, width = 0.06;
    c.dSlitWidth = width;
    CWaveRenderer slit(c);
    const std::vector<float> wide = slit.Intensity(At(knife, edge, knife));
    c.dSlitWidth = 1e-9;
    CWaveRenderer point(c);
    const int count = 96;
    std::vector<double> mean(wide.size(), 0.0);
    for (int i = 0; i < count; ++i) {
        const double at = edge - width / 2 + (i + 0.5) * width / count;
        const std::vector<float>& p = point.Intensity(At(knife, at, knife));
        for (size_t j = 0; j < p.size(); ++j) mean[j] += p[j] / count;
    }
    double worst = 0, brightest = 0;
    for (size_t j = 0; j < wide.size(); ++j) {
        worst = std::max(worst, std::abs(wide[j] - mean[j]));
        brightest = std::max(brightest, mean[j]);
    }
    EXPECT_GT(brightest, 0.5);
    EXPECT_LT(worst, 0.005);
    const std::vector<float> points(mean.begin(), mean.end());
    for (double h : {10.0, 30.0, 45.0, 60.0, 70.0, 74.0})
        EXPECT_NEAR(ZoneDiff(wide, c, h), ZoneDiff(points, c, h), 1e-3) << "zone " << h;
}

TEST(WaveRenderer, AFinerGridChangesNothingTheTestMeasures) {
    // The grid follows the steepest phase; refining it (samples a pixel, padding) moves the
    // zone differences by less than a fifth of a grey level of the default picture (0.001 of
    // full brightness), while a grid held below what the phase needs is flagged and is wrong.
    // The 400 mm f/4 paraboloid at its centre of curvature needs two samples a pixel.
    struct SCase {
        double dDiameter, dRoc, dOffset;  // knife from the centre of curvature, mm
        bool bMoving;
        int nOversampling;  // the grid the renderer chooses
    };
    const SCase cases[] = {{150, 2400, 0.3, true, 1}, {400, 3200, 0, true, 2}};
    for (const SCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dDiameter << " mm, R " << k.dRoc);
        RenderConfig c = Unit();
        c.mirror.dDiameter = k.dDiameter;
        c.mirror.dRoc = k.dRoc;
        c.bMovingSource = k.bMoving;
        const double knife = k.dRoc + k.dOffset;
        const SStandState s = At(knife, 0.01, k.bMoving ? knife : k.dRoc);
        CWaveRenderer chosen(c);
        const std::vector<float> base = chosen.Intensity(s);
        const int over = chosen.Grid().nOversampling;
        EXPECT_EQ(over, k.nOversampling);
        EXPECT_FALSE(chosen.Grid().bUndersampled);
        SWaveOptions finer, wider, coarse;
        finer.nMinOversampling = 2 * over;
        wider.dPadding = 3;
        coarse.nMaxOversampling = 1;
        CWaveRenderer refined(c, finer), padded(c, wider);
        const std::vector<float>& f = refined.Intensity(s);
        const std::vector<float>& p = padded.Intensity(s);
        double drift = 0;
        for (double share : {0.2, 0.4, 0.6, 0.8, 0.9}) {
            const double h = share * k.dDiameter / 2, d = ZoneDiff(base, c, h);
            EXPECT_NEAR(ZoneDiff(f, c, h), d, 1e-3) << "zone " << h;
            EXPECT_NEAR(ZoneDiff(p, c, h), d, 1e-3) << "zone " << h;
            drift = std::max(drift, std::abs(ZoneDiff(f, c, h) - d));
        }
        if (over > 1) {
            CWaveRenderer held(c, coarse);
            const std::vector<float>& h1 = held.Intensity(s);
            EXPECT_TRUE(held.Grid().bUndersampled);
            double off = 0;
            for (double share : {0.2, 0.4, 0.6, 0.8, 0.9})
                off = std::max(off, std::abs(ZoneDiff(h1, c, share * k.dDiameter / 2) -
                                             ZoneDiff(base, c, share * k.dDiameter / 2)));
            EXPECT_GT(off, 10 * drift + 0.005);
        }
    }
}

TEST(WaveRenderer, AstigmatismMovesTheNullAlongTheDiameterAsTheRaysSay) {
    // A sphere with astigmatism, its axis 30 degrees off the horizontal, turned 10 degrees on the
    // stand: along the horizontal diameter the radius of curvature differs from the centre's by
    // -2 R^2 a cos 2(theta), half a millimetre here, so the knife at the sphere's centre of
    // curvature shades the zones as 0.5 mm off their null; the geometric renderer traces the same
    // surface with its full two-dimensional normals.
    RenderConfig c = Unit();
    c.mirror.dConic = 0;
    c.mirror.astigmatism = SAstigmatism{1000, 30};
    c.mirror.dRotationDeg = 10;
    const double r = c.mirror.dRoc;
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "moving" : "fixed");
        c.bMovingSource = moving;
        CShadowgramRenderer geometric(c);
        CWaveRenderer wave(c);
        const SStandState s = At(r, 0, r);
        const std::vector<float> g = geometric.MeanLevels(s);
        const std::vector<float>& w = wave.Intensity(s);
        for (double h : {30.0, 45.0, 60.0}) {
            const double expected = ZoneDiff(g, c, h);
            EXPECT_GT(std::abs(expected), 0.05) << "zone " << h;
            EXPECT_NEAR(ZoneDiff(w, c, h), expected, 0.1 * std::abs(expected) + 0.01) << "zone " << h;
        }
    }
}
