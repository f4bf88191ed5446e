// The two halves of a test reduced apart and compared where both were read.
#include <gtest/gtest.h>

#include "ReduceTestSupport.h"
#include "doc/PreciseReadings.h"
#include "reduce/HalfReadings.h"

// The left half's outer zone gave no null: past the zone before it the left surface is the
// profile continued, not read, and the halves' largest difference must lie within the zones
// that nulled in both, not at the rim.
TEST(HalfReadings, LargestDifferenceOnlyWhereBothHalvesNulled) {
    const SMirrorShape turned = Shape(200, 2000, -1.0, SZoneError{96, 8, -60});
    const SMirrorShape round = Shape(200, 2000, -1.0);
    const SReductionInput right = ExactInput(turned, 12, 30, EExactTester::kMoving, 0);
    SReductionInput left = ExactInput(round, 12, 30, EExactTester::kMoving, 0);
    left.zones.back().bHasNull = false;
    left.zones.back().dReading = 0.0;
    const SHalvesResult h = ReduceHalfReadings(right, left);
    ASSERT_TRUE(h.bOk) << h.strError;
    EXPECT_GE(h.dLargestAt, right.zones.front().dRadius);
    EXPECT_LE(h.dLargestAt, right.zones[right.zones.size() - 2].dRadius);

    // Both halves read alike in every zone: compared from the first zone to the last.
    const SHalvesResult same = ReduceHalfReadings(right, right);
    ASSERT_TRUE(same.bOk) << same.strError;
    EXPECT_NEAR(same.dLargestNm, 0.0, 1e-9);

    // The left half's inner zones read on flat or uncertain nulls: their errors are not the
    // halves' difference, which is sought outside them.
    SReductionInput poor = right;
    poor.zones[0].nFlags = kPreciseFlatNull;
    poor.zones[1].nFlags = kPreciseUncertain;
    poor.zones[0].dReading -= 0.4;  // what a flat null on a fast mirror's inner zone reads
    const SHalvesResult flat = ReduceHalfReadings(right, poor);
    ASSERT_TRUE(flat.bOk) << flat.strError;
    EXPECT_GE(flat.dLargestAt, right.zones[2].dRadius);

    // Each half read in zones the other did not: no comparison, said so.
    SReductionInput inner = right, outer = right;
    for (size_t k = 0; k < right.zones.size(); ++k) (k < 6 ? outer : inner).zones[k].bHasNull = false;
    const SHalvesResult nothing = ReduceHalfReadings(inner, outer);
    EXPECT_FALSE(nothing.bOk);
    EXPECT_NE(nothing.strError.find("both read well"), std::string::npos) << nothing.strError;
}
