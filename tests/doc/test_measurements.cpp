// The mirror disc found in the averaged image, its brightness, and the zone differences.
#include <gtest/gtest.h>

#include "ScriptedHost.h"
#include "doc/DocTestSupport.h"

namespace {

struct Found {
    int x, y, r;
};

Found FindIn(const CTestFrame& frame, CLumetryDoc* pDoc = nullptr) {
    CScriptedHost host;
    CLumetryDoc local(host);
    CLumetryDoc& doc = pDoc ? *pDoc : local;
    SampleFrame(doc, frame);
    doc.FindMirror();
    EXPECT_TRUE(doc.m_bMirrorFound);
    return {doc.m_nCenterX, doc.m_nCenterY, doc.m_nRadiusPx};
}

}  // namespace

TEST(Measurements, FindMirrorLocatesTheDisc) {
    struct Case {
        const char* name;
        CTestFrame frame;
        Found expected;
    };
    const Case cases[] = {
        // The edges are the first dark pixels beyond each side: 161 and 39.
        {"square 40..160",
         CTestFrame(200, 200, 24,
                    [](int x, int y) { return Grey(x >= 40 && x <= 160 && y >= 40 && y <= 160 ? 220 : 10); }),
         {100, 100, 61}},
        {"disc r 50 centred", DiscFrame(200, 200, 100, 100, 50, 220, 10), {100, 100, 50}},
        // The scans cut this disc along chords through the image centre.
        {"disc r 40 at (90, 110)", DiscFrame(200, 200, 90, 110, 40, 220, 10, 32), {90, 110, 40}},
        // Uniform along both scan lines, though not everywhere.
        {"flat scan lines",
         CTestFrame(200, 200, 24,
                    [](int x, int y) {
                        // The 5 x 5 smoothing reaches two pixels beside each scan line.
                        const bool nearLine = (x >= 98 && x <= 102) || (y >= 98 && y <= 102);
                        return Grey(!nearLine && (x + y) % 7 == 0 ? 200 : 30);
                    }),
         {100, 100, 0}},
        // Too small for any scan beyond the centre.
        {"7 x 7", DiscFrame(7, 7, 1, 1, 1, 250, 0), {3, 3, 0}},
    };
    for (const Case& c : cases) {
        const Found f = FindIn(c.frame);
        EXPECT_EQ(f.x, c.expected.x) << c.name;
        EXPECT_EQ(f.y, c.expected.y) << c.name;
        EXPECT_EQ(f.r, c.expected.r) << c.name;
    }
}

TEST(Measurements, FindMirrorMeasuresTheBrightnessAndTheCommandShowsTheFrame) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    SampleFrame(doc, DiscFrame(120, 100, 60, 50, 30, 180, 0));
    doc.OnFindMirror();
    EXPECT_EQ(doc.m_nBrightness, doc.m_image.DiscMean(doc.m_nCenterX, doc.m_nCenterY, doc.m_nRadiusPx));
    EXPECT_GT(doc.m_nBrightness, 150);
    EXPECT_TRUE(doc.m_bShowFrame);
    EXPECT_FALSE(doc.m_bShowGraph);
}

TEST(Measurements, ZoneRadiiInPixelsRunInsideTheDisc) {
    // 40 default zones at 50 px: zone 0 (10.8125 mm) lies 7 px out, zone 39 (74.1875 mm) 49 px.
    CScriptedHost host;
    CLumetryDoc doc(host);
    EXPECT_EQ(static_cast<int>(doc.m_nRadiusPx * doc.m_pZoneRadius[0] / doc.m_dMirrorRadius), 7);
    EXPECT_EQ(static_cast<int>(doc.m_nRadiusPx * doc.m_pZoneRadius[39] / doc.m_dMirrorRadius), 49);
}

TEST(Measurements, ScanZonesSignFollowsTheBrighterSide) {
    struct Case {
        const char* name;
        PixelFunction pixel;
        int sign;  // +1 every zone positive, 0 every zone zero, -1 every zone negative
    };
    const Case cases[] = {
        {"right brighter", [](int x, int) { return Grey(x > 100 ? 200 : 50); }, +1},
        {"left brighter", [](int x, int) { return Grey(x < 100 ? 200 : 50); }, -1},
        {"mirror-symmetric", [](int x, int y) { return Grey((x - 100) * (x - 100) / 40 + y); }, 0},
    };
    for (const Case& c : cases) {
        CScriptedHost host;
        CLumetryDoc doc(host);
        SampleFrame(doc, CTestFrame(201, 201, 24, c.pixel));
        doc.m_nCenterX = 100;
        doc.m_nCenterY = 100;
        doc.m_nRadiusPx = 50;
        doc.OnScanZones();
        EXPECT_TRUE(doc.m_bShowGraph);
        EXPECT_TRUE(doc.m_bZonesScanned);
        for (int z = 0; z < doc.m_nZones; ++z) {
            const int d = doc.m_pZoneDiff[z];
            if (c.sign > 0) {
                EXPECT_GT(d, 0) << c.name << " zone " << z;
            } else if (c.sign < 0) {
                EXPECT_LT(d, 0) << c.name << " zone " << z;
            } else {
                EXPECT_EQ(d, 0) << c.name << " zone " << z;
            }
        }
    }
}

TEST(Measurements, ScanZonesWithoutAMirrorRadiusYieldsZeros) {
    for (double mirror : {0.0, -75.0}) {
        CScriptedHost host;
        CLumetryDoc doc(host);
        SampleFrame(doc, CTestFrame(201, 201, 24, [](int x, int) { return Grey(x > 100 ? 200 : 50); }));
        for (int z = 0; z < doc.m_nZones; ++z) doc.m_pZoneDiff[z] = 99;
        doc.m_dMirrorRadius = mirror;
        doc.ScanZones();
        for (int z = 0; z < doc.m_nZones; ++z) EXPECT_EQ(doc.m_pZoneDiff[z], 0) << mirror;
    }
}

TEST(Measurements, DiscBeyondTheImageMeasuresOnlyItsPartInside) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    const CTestFrame frame = UniformFrame(40, 30, 90);
    SampleFrame(doc, frame);
    // Centre near and beyond the corner, large radius, zones past every border.
    const Found positions[] = {{1, 1, 25}, {39, 29, 60}, {-10, -10, 15}, {200, 5, 300}};
    for (const Found& p : positions) {
        doc.m_nCenterX = p.x;
        doc.m_nCenterY = p.y;
        doc.m_nRadiusPx = p.r;
        doc.MeasureBrightness();
        EXPECT_GE(doc.m_nBrightness, 0);
        EXPECT_LE(doc.m_nBrightness, 90);
        doc.ScanZones();
    }
    doc.m_nCenterX = 1;
    doc.m_nCenterY = 1;
    doc.m_nRadiusPx = 25;
    doc.MeasureBrightness();
    EXPECT_EQ(doc.m_nBrightness, 90);  // the part inside is uniform
}

TEST(Measurements, MeasurementsBeforeAnySampleAreHarmless) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.MeasureBrightness();
    EXPECT_EQ(doc.m_nBrightness, 0);
    doc.ScanZones();
    for (int z = 0; z < doc.m_nZones; ++z) EXPECT_EQ(doc.m_pZoneDiff[z], 0);
    doc.FindMirror();
    EXPECT_TRUE(doc.m_bMirrorFound);
}

TEST(Measurements, AdjustMirrorMovesByOnePixelAndRemeasures) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    // Left half 200, right half 0: moving the disc changes what it covers.
    SampleFrame(doc, CTestFrame(100, 100, 24, [](int x, int) { return Grey(x < 50 ? 200 : 0); }));
    doc.m_nCenterX = 50;
    doc.m_nCenterY = 50;
    doc.m_nRadiusPx = 0;

    struct Step {
        int dx, dy, dr;
        int x, y, r, brightness;
    };
    const Step steps[] = {
        {-1, 0, 0, 49, 50, 0, 200},  // Left
        {+1, 0, 0, 50, 50, 0, 0},    // Right
        {0, -1, 0, 50, 49, 0, 0},    // Up
        {0, +1, 0, 50, 50, 0, 0},    // Down
        {0, 0, -1, 50, 50, 0, 0},    // Smaller: never below 0
        {0, 0, +1, 50, 50, 1, 40},   // Bigger: 5 pixels, one of them bright
    };
    for (const Step& s : steps) {
        doc.AdjustMirror(s.dx, s.dy, s.dr);
        EXPECT_EQ(doc.m_nCenterX, s.x);
        EXPECT_EQ(doc.m_nCenterY, s.y);
        EXPECT_EQ(doc.m_nRadiusPx, s.r);
        EXPECT_EQ(doc.m_nBrightness, s.brightness);
    }
}
