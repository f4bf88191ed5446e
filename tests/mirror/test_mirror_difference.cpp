// What changed between two tests, only where both were read.
#include <gtest/gtest.h>

#include "../reduce/ReduceTestSupport.h"
#include "mirror/MirrorReduction.h"
#include "reduce/ZonalReduction.h"

// The later test's outer zone gave no null: its surface past the zone before it is the
// profile continued, and the difference stops there; tests that share no zone with a null
// have no difference at all.
TEST(MirrorDifference, OnlyBetweenTheZonesBothTestsRead) {
    const SReductionInput before = ExactInput(Shape(200, 2000, -1.0, SZoneError{60, 16, 80}), 12, 30,
                                              EExactTester::kMoving, 0);
    SReductionInput after = ExactInput(Shape(200, 2000, -1.0), 12, 30, EExactTester::kMoving, 0);
    after.zones.back().bHasNull = false;
    const SReductionResult a = ReduceZones(before), b = ReduceZones(after);
    ASSERT_TRUE(a.bOk && b.bOk) << a.strError << b.strError;
    const SProfileDifference d = DifferenceOfTests(a, b);
    ASSERT_FALSE(d.radius.empty());
    EXPECT_GE(d.radius.front(), before.zones.front().dRadius);
    EXPECT_LE(d.radius.back(), before.zones[before.zones.size() - 2].dRadius);

    SReductionInput inner = before, outer = before;
    for (size_t k = 0; k < before.zones.size(); ++k) (k < 6 ? outer : inner).zones[k].bHasNull = false;
    EXPECT_TRUE(DifferenceOfTests(ReduceZones(inner), ReduceZones(outer)).radius.empty());
}
