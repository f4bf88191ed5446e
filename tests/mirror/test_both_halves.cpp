// Both halves of every zone on the virtual stand: a zone polished into one side shows in that
// half's readings only, the halves of a round mirror agree with each other and with the
// precise reading, and the .lum file keeps them.
#include <gtest/gtest.h>

#include <cmath>

#include "VirtualMirrorTest.h"

namespace {

std::unique_ptr<CLumetryDoc> Loaded(CDocHost& host, const std::vector<uint8_t>& lum) {
    auto doc = std::make_unique<CLumetryDoc>(host);
    std::string error;
    EXPECT_TRUE(doc->SerializeFromBytes(lum, &error)) << error;
    return doc;
}

}  // namespace

TEST(BothHalves, AZoneOnOneSideShowsInItsHalfOnly) {
    CDocHost host;
    // Round: the two halves read the zone's null, as the precise reading does.
    const std::vector<uint8_t> round = RunVirtualTest(SMirrorShape{});
    ASSERT_FALSE(round.empty());
    auto doc = Loaded(host, round);
    ASSERT_TRUE(doc->m_halves.bResults);
    const CMirrorOptics paraboloid(SMirrorShape{});
    for (int z = 0; z < doc->m_nZones; ++z) {
        const SPreciseZone& r = doc->m_halves.rightZones[static_cast<size_t>(z)];
        const SPreciseZone& l = doc->m_halves.leftZones[static_cast<size_t>(z)];
        ASSERT_TRUE(r.HasNull() && l.HasNull()) << z;
        const double truth = paraboloid.MovingSourceNull(doc->m_pZoneRadius[z]);
        EXPECT_NEAR(r.dRoc, truth, 0.003) << z;
        EXPECT_NEAR(l.dRoc, truth, 0.003) << z;
    }
    // A raised zone at 50 mm on the right-hand side only (90 degrees of the circle around the
    // right end of the horizontal diameter): its readings move on the right, not on the left.
    SMirrorShape side;
    side.zoneErrors = {SZoneError{50, 20, 100, 0, 90}};
    const std::vector<uint8_t> lum = RunVirtualTest(side);
    ASSERT_FALSE(lum.empty());
    doc = Loaded(host, lum);
    ASSERT_TRUE(doc->m_halves.bResults);
    double rightMost = 0, leftMost = 0;
    for (int z = 0; z < doc->m_nZones; ++z) {
        const double truth = paraboloid.MovingSourceNull(doc->m_pZoneRadius[z]);
        const SPreciseZone& r = doc->m_halves.rightZones[static_cast<size_t>(z)];
        const SPreciseZone& l = doc->m_halves.leftZones[static_cast<size_t>(z)];
        if (r.HasNull()) rightMost = std::max(rightMost, std::abs(r.dRoc - truth));
        if (l.HasNull()) leftMost = std::max(leftMost, std::abs(l.dRoc - truth));
        // The precise reading splits the difference between the halves.
        const SPreciseZone& p = doc->m_precise.zones[static_cast<size_t>(z)];
        if (p.HasNull() && r.HasNull() && l.HasNull() && std::abs(r.dRoc - l.dRoc) < 0.2) {
            EXPECT_NEAR(p.dRoc, (r.dRoc + l.dRoc) / 2, 0.25 * std::abs(r.dRoc - l.dRoc) + 0.003) << z;
        }
    }
    EXPECT_GT(rightMost, 0.3);
    EXPECT_LT(leftMost, 0.05 * rightMost);
    // Saved and read back whole; a file without the block has no halves.
    CLumetryDoc again(host);
    std::string error;
    ASSERT_TRUE(again.SerializeFromBytes(doc->SerializeToBytes(), &error)) << error;
    EXPECT_TRUE(again.m_halves.bResults);
    EXPECT_EQ(again.m_halves.rightZones[10].dRoc, doc->m_halves.rightZones[10].dRoc);
    doc->m_halves.bResults = false;
    ASSERT_TRUE(again.SerializeFromBytes(doc->SerializeToBytes(), &error)) << error;
    EXPECT_FALSE(again.m_halves.bResults);
    EXPECT_TRUE(again.m_precise.bResults);
}
