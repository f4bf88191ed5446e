// The published simulated perfect mirror, reduced from a text table for each of the three
// zone-radius conventions: the surface RMS and best-fit conic the established reductions
// publish for it.
#include <gtest/gtest.h>

#include "PublishedData.h"
#include "reduce/ReadingTable.h"
#include "reduce/ZonalReduction.h"

TEST(PublishedData, EachRadiusConventionGivesItsPublishedRmsAndConic) {
    // The figures are published to 0.1 nm and 0.001; the conventions differ by 0.5 nm and
    // 0.02 at least, so the bounds tell them apart.
    struct Case {
        EZoneRadius rule;
        double rmsNm, conic;
    } cases[] = {
        {EZoneRadius::kMean, 3.2, -0.965},
        {EZoneRadius::kCouder, 1.3, -1.018},
        {EZoneRadius::kCarlin, 1.8, -0.986},
    };
    SReadingTable table;
    std::string error;
    ASSERT_TRUE(ParseReadingTable(kPublishedTable, &table, &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(ZoneRadiusName(c.rule));
        STableSettings settings;
        settings.zoneRadius = c.rule;
        SReductionInput in;
        ASSERT_TRUE(TableInput(table, settings, &in, &error)) << error;
        const SReductionResult r = ReduceZones(in);
        ASSERT_TRUE(r.bOk) << r.strError;
        EXPECT_NEAR(r.summary.dRmsNm, c.rmsNm, 0.1);
        EXPECT_NEAR(r.summary.dConic, c.conic, 0.003);
        // A perfect mirror by every measure the reduction gives.
        EXPECT_GT(r.summary.dStrehl, 0.99);
        EXPECT_TRUE(r.summary.bMilliesLacroixPass);
        EXPECT_FALSE(r.summary.bRocMeasured);  // relative readings: R is the given one
        EXPECT_EQ(r.summary.dRoc, 2400);
    }
}
