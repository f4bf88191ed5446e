// Readings typed or pasted by hand, averaged per zone with their scatter, in mm or inches; and
// the Couder mask's zones.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/CouderMask.h"
#include "formats/HandReadings.h"
#include "reduce/ZonalReduction.h"

namespace {

TEST(HandReadings, PastedFromASpreadsheetInEitherDecimalSign) {
    std::vector<SHandRow> rows;
    std::string error;
    // Tabs from a spreadsheet under a decimal-comma locale, blanks typed, a comment, no null.
    ASSERT_TRUE(ParseHandRows("0\t50\t0,48\t0,49\t0,50\n"
                              "50 70.7 1.51   # the second zone\n"
                              "70,7;86,6;none\n",
                              true, &rows, &error))
        << error;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].readings, (std::vector<double>{0.48, 0.49, 0.50}));
    EXPECT_EQ(rows[1].dOuter, 70.7);
    EXPECT_TRUE(rows[2].readings.empty());
    std::vector<SHandRow> again;
    ASSERT_TRUE(ParseHandRows(FormatHandRows(rows, true), true, &again, &error)) << error;
    EXPECT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].readings, rows[0].readings);

    const struct {
        const char* text;
        const char* says;
    } bad[] = {{"0 50 0.4\n50 x 1.5\n", "line 2: 'x' is not a number"},
               {"0 50\n", "line 1: the zone has no reading"},
               {"12\n", "line 1: a zone needs its inner and outer edge"}};
    for (const auto& b : bad) {
        EXPECT_FALSE(ParseHandRows(b.text, true, &again, &error)) << b.text;
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_EQ(again.size(), 3u);
    }
}

TEST(HandReadings, SeveralReadingsAveragedWithTheirScatterAsSigmaInInches) {
    SHandSession s;
    s.mirror.eUnit = ELengthUnit::kInch;
    s.mirror.dDiameter = 8;  // 203.2 mm
    s.mirror.dRoc = 96;
    s.mirror.eKind = EReadingKind::kFixedSourceKnife;
    s.mirror.eRule = EZoneRadius::kCouder;
    s.rows = {{0, 2, 0, {0.019, 0.020, 0.021}},
              {2, 2.8, 0, {0.060}},
              {2.8, 3.4, 0, {0.102, 0.100}},
              {3.4, 4, 0, {0.144}}};
    SReductionInput in;
    std::string error;
    ASSERT_TRUE(HandSessionInput(s, &in, &error)) << error;
    EXPECT_NEAR(in.dDiameter, 203.2, 1e-12);
    EXPECT_NEAR(*in.roc, 96 * 25.4, 1e-9);
    ASSERT_EQ(in.zones.size(), 4u);
    // The mean of 0.019, 0.020, 0.021 in: 0.508 mm; their scatter 0.001 in over sqrt(3).
    EXPECT_NEAR(in.zones[0].dReading, 0.508, 1e-12);
    EXPECT_NEAR(in.zones[0].dSigma, 0.0254 / std::sqrt(3.0), 1e-12);
    EXPECT_EQ(in.zones[1].dSigma, 0.0);  // one reading: no scatter to tell
    EXPECT_NEAR(in.zones[2].dSigma, std::sqrt(2e-6) * 25.4 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(in.zones[1].dRadius, std::sqrt((2 * 2 + 2.8 * 2.8) / 2) * 25.4, 1e-9);
    EXPECT_TRUE(ReduceZones(in).bOk);

    s.rows[1] = {2.8, 2, 0, {0.06}};
    EXPECT_FALSE(HandSessionInput(s, &in, &error));
    EXPECT_NE(error.find("zone 2: its edges must rise"), std::string::npos) << error;
}

TEST(CouderMask, EqualAreaZonesAndWindowsWithBridges) {
    const SCouderMask m = MakeCouderMask(200, 0, 4, EMaskRule::kEqualArea, EZoneRadius::kCouder, 2.0);
    ASSERT_EQ(m.edges.size(), 5u);
    const double expected[5] = {0, 50, 70.7107, 86.6025, 100};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(m.edges[k], expected[k], 1e-4);
    for (int k = 0; k < 4; ++k) {
        // Every zone of an equal-area mask has the same area, and its Couder radius is the
        // radius that halves it.
        EXPECT_NEAR(m.edges[k + 1] * m.edges[k + 1] - m.edges[k] * m.edges[k], 2500, 1e-9);
        EXPECT_NEAR(m.radii[k], std::sqrt(2500 * (k + 0.5)), 1e-9);
    }
    EXPECT_EQ(m.windows[0].dInner, 0);
    EXPECT_NEAR(m.windows[1].dInner, 51, 1e-12);
    EXPECT_NEAR(m.windows[3].dOuter, 100, 1e-12);
    const SCouderMask w = MakeCouderMask(150, 30, 5, EMaskRule::kEqualWidth, EZoneRadius::kMean);
    EXPECT_NEAR(w.edges[1], 27, 1e-12);
    EXPECT_NEAR(w.radii[0], 21, 1e-12);
}

}  // namespace
