// The refinement after the sweep: what it revisits, within its budget, and how its rows are
// kept in the test data file beside the classic table.
#include <gtest/gtest.h>

#include <cmath>

#include "DocTestSupport.h"
#include "ScriptedHost.h"
#include "doc/LumetryDoc.h"
#include "doc/PreciseFlags.h"
#include "doc/RefinementPlan.h"

namespace {

SRefinementInput Sweep(int zones) {
    SRefinementInput in;
    for (int s = 0; s < 40; ++s) in.sweep.push_back(2400.0 + 0.05 * s);  // to 2401.95
    in.done = in.sweep;
    for (int z = 0; z < zones; ++z) {
        in.zones.push_back({2400.1 + 0.04 * z, 0.001, 0});
        in.points.push_back(8);
    }
    return in;
}

}  // namespace

TEST(RefinementPlan, RevisitsWhatTheSweepReadPoorly) {
    // Nothing to do for a sweep that read every zone well.
    EXPECT_TRUE(PlanRefinement(Sweep(10)).readings.empty());

    SRefinementInput in = Sweep(10);
    in.zones[2].dSigma = 0.02;                                   // loose
    in.zones[5].nFlags = kPreciseFlatNull;                       // flat
    in.zones[7] = {0, 0, kPreciseNoNull | kPreciseNullBeyond};   // past the end
    in.zones[8] = {0, 0, kPreciseNoNull | kPreciseOffImage};     // nothing can help
    const SRefinementPlan plan = PlanRefinement(in);
    EXPECT_EQ(plan.zones, (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(plan.nLeftOut, 0);
    ASSERT_FALSE(plan.readings.empty());
    EXPECT_TRUE(std::is_sorted(plan.readings.begin(), plan.readings.end()));
    // The loose zone gets steps between the sweep's across three sigma of its reading; the
    // missing null is followed past the end; nothing repeats a step already measured.
    int nearLoose = 0, beyond = 0;
    for (double r : plan.readings) {
        if (std::abs(r - in.zones[2].dRoc) <= 0.06) ++nearLoose;
        if (r > in.sweep.back()) ++beyond;
        for (double d : in.done) EXPECT_GT(std::abs(r - d), 0.005) << r;
    }
    EXPECT_GE(nearLoose, 3);  // halfway between the sweep's steps, at least
    EXPECT_GE(beyond, 4);  // five steps over a third of the sweep past its end
}

TEST(RefinementPlan, BudgetTakesTheMostNeededFirst) {
    SRefinementInput in = Sweep(10);
    for (int z = 0; z < 10; ++z) in.zones[static_cast<size_t>(z)].dSigma = 0.006 + 0.001 * z;
    in.zones[3] = {0, 0, kPreciseNoNull | kPreciseNullBefore};
    in.nBudget = 20;
    const SRefinementPlan plan = PlanRefinement(in);
    EXPECT_LE(plan.readings.size(), 20u);
    EXPECT_GT(plan.nLeftOut, 0);
    // The missing null first, then the largest sigma.
    ASSERT_GE(plan.zones.size(), 2u);
    EXPECT_NE(std::find(plan.zones.begin(), plan.zones.end(), 3), plan.zones.end());
    EXPECT_NE(std::find(plan.zones.begin(), plan.zones.end(), 9), plan.zones.end());
    EXPECT_EQ(std::find(plan.zones.begin(), plan.zones.end(), 0), plan.zones.end());
    EXPECT_LT(plan.readings.front(), in.sweep.front());
    EXPECT_TRUE(PlanRefinement([&] {
                    SRefinementInput none = in;
                    none.nBudget = 0;
                    return none;
                }())
                    .readings.empty());
}

TEST(RefinementFile, RowsAndLaterFlagsTravelInTheirOwnBlock) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    LoadEvaluatedExample(doc);
    doc.m_precise.bResults = true;
    const size_t zones = static_cast<size_t>(doc.m_nZones);
    for (size_t z = 0; z < zones; ++z) doc.m_precise.zones[z] = {2400.1 + z * 0.01, 0.001, 0};
    doc.m_precise.zones[1].nFlags = kPreciseRefined | kPreciseBeyondPlan;
    doc.m_refine.roc = {2401.0, 2401.05};
    for (size_t r = 0; r < 2; ++r)
        for (size_t z = 0; z < zones; ++z) doc.m_refine.diff.push_back(z == 0 ? NAN : 1.5 * r - z);
    const std::vector<uint8_t> bytes = doc.SerializeToBytes();

    // The file without the block, as an earlier version wrote it: the classic part and the
    // precise block are the same bytes, the later flags only in the new block.
    CLumetryDoc plain(host);
    LoadEvaluatedExample(plain);
    plain.m_precise.bResults = true;
    for (size_t z = 0; z < zones; ++z) plain.m_precise.zones[z] = {2400.1 + z * 0.01, 0.001, 0};
    const std::vector<uint8_t> before = plain.SerializeToBytes();
    ASSERT_GT(bytes.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bytes.begin()));
    EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(before.size()),
                          bytes.begin() + static_cast<std::ptrdiff_t>(before.size()) + 4),
              "ZREF");

    CLumetryDoc loaded(host);
    std::string error;
    ASSERT_TRUE(loaded.SerializeFromBytes(bytes, &error)) << error;
    EXPECT_EQ(loaded.m_precise.zones[1].nFlags, kPreciseRefined | kPreciseBeyondPlan);
    EXPECT_EQ(PreciseFlagList(loaded.m_precise.zones[1].nFlags), "refined,beyond-plan");
    EXPECT_EQ(loaded.m_refine.roc, doc.m_refine.roc);
    ASSERT_EQ(loaded.m_refine.diff.size(), doc.m_refine.diff.size());
    EXPECT_TRUE(std::isnan(loaded.m_refine.diff[0]));
    EXPECT_EQ(loaded.m_refine.diff[zones + 1], doc.m_refine.diff[zones + 1]);
    // A damaged block refuses the whole file, as every block does.
    std::vector<uint8_t> bad = bytes;
    bad[before.size() + 14] ^= 1;
    EXPECT_FALSE(loaded.SerializeFromBytes(bad, &error));
}
