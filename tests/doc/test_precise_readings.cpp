// The precise readings of whole tests on the virtual stand, run in process: the sub-pixel
// mirror, a reading per zone, and the zones a short sweep leaves without a null.
#include <gtest/gtest.h>

#include "capture/SimCamera.h"
#include "sim/MirrorOptics.h"
#include "sim/VirtualStage.h"
#include "test_sequence_stand.h"

namespace {


// The default mirror (150 mm f/8 paraboloid) in a small picture: 240 x 180, radius 75 px.
RenderConfig SmallPicture(bool moving = true) {
    RenderConfig c;
    c.nWidth = 240;
    c.nHeight = 180;
    c.dCenterX = 121.3;
    c.dCenterY = 88.6;
    c.dRadiusPx = 75;
    c.bMovingSource = moving;
    return c;
}

// A whole test as zonalyze-cli simulate runs it: mirror found with the knife withdrawn, both
// axes on the virtual stage's line.
class VirtualTest : public ::testing::Test {
protected:
    void Run(const RenderConfig& config, int zones, int steps, double start, double increment) {
        ASSERT_TRUE(dir.Ok());
        ASSERT_TRUE(stage.IsOpen()) << stage.Error();
        stage.SetRocPosition(start);
        host.port = stage.SlavePath();
        host.rocAnswers.push_back(start);
        camera = std::make_unique<CSimCamera>(stage, config);
        doc = std::make_unique<CLumetryDoc>(host);
        doc->m_nZones = zones;
        doc->m_nRocSteps = steps;
        doc->m_dRocIncrement = increment;
        doc->m_bMovingSource = config.bMovingSource;
        doc->AllocateZoneArrays(false);
        camera->SetKnifeWithdrawn(true);
        doc->OnCollectSamples();
        for (int i = 0; i < kFramesPerSample; ++i) doc->OnNewFrame(camera->GetFrame());
        doc->OnFindMirror();
        camera->SetKnifeWithdrawn(false);
        doc->OnViewOnline();
        doc->m_pStage->SetRocAutomatic(true);
        doc->m_pStage->SetKnifeAutomatic(true);
        doc->OnStartTest();
        camera->FixSourceHere();
        for (int t = 0; t < 200 * steps && doc->m_bTestRunning; ++t) doc->OnNewFrame(camera->GetFrame());
        ASSERT_FALSE(doc->m_bTestRunning);
    }
    CInScratchDir dir;
    CVirtualStage stage;
    CScriptedHost host;
    std::unique_ptr<CSimCamera> camera;
    std::unique_ptr<CLumetryDoc> doc;
};

}  // namespace

TEST_F(VirtualTest, ReadsEveryZoneAtItsStatedRadius) {
    Run(SmallPicture(), 6, 30, 2399.9, 0.05);
    // The disc as the renderer drew it.
    ASSERT_TRUE(doc->m_precise.mirror.bValid);
    EXPECT_NEAR(doc->m_precise.mirror.dCenterX, 121.3, 0.02);
    EXPECT_NEAR(doc->m_precise.mirror.dCenterY, 88.6, 0.02);
    EXPECT_NEAR(doc->m_precise.mirror.dRadius, 75.0, 0.02);
    ASSERT_TRUE(doc->m_precise.bResults);
    EXPECT_TRUE(doc->ZonesWithoutNull().empty());
    EXPECT_EQ(host.messages, (std::vector<std::string>{kCompleted}));
    const CMirrorOptics optics(SMirrorShape{});
    for (int z = 0; z < doc->m_nZones; ++z) {
        const SPreciseZone& p = doc->m_precise.zones[static_cast<size_t>(z)];
        ASSERT_TRUE(p.HasNull()) << z;
        EXPECT_NEAR(p.dRoc, optics.MovingSourceNull(doc->m_pZoneRadius[z]), 0.005) << z;
        EXPECT_GT(p.dSigma, 0.0) << z;
        EXPECT_LT(p.dSigma, 0.005) << z;
    }
    // The differences of every row were kept, in grey levels, changing sign along the sweep.
    ASSERT_EQ(doc->m_precise.diff.size(), 6u * 30u);
    EXPECT_LT(doc->m_precise.diff[5] * doc->m_precise.diff[29 * 6 + 5], 0.0);
}

TEST_F(VirtualTest, ShortSweepNamesTheZonesWithoutANullAndTheSweepTheyNeed) {
    // The nulls of the 6 zones lie 0.05 .. 1.01 mm beyond the centre's; the sweep reaches 0.35.
    Run(SmallPicture(), 6, 12, 2399.8, 0.05);
    ASSERT_TRUE(doc->m_precise.bResults);
    EXPECT_EQ(doc->ZonesWithoutNull(), (std::vector<int>{3, 4, 5}));
    for (int z : {3, 4, 5})
        EXPECT_EQ(doc->m_precise.zones[static_cast<size_t>(z)].nFlags, kPreciseNoNull | kPreciseNullBeyond);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              std::string(kCompleted) +
                  "\n\nNo null within the sweep (ROC 2399.800 to 2400.350 mm) for zones 3 to 5. "
                  "The null of zones 3 to 5 lies beyond the last step. These zones have no "
                  "precise reading; their ROC in the report is the first step's, not a "
                  "measurement.\nA paraboloid of 150 mm diameter and ROC 2400 mm nulls its edge "
                  "1.17 mm of ROC travel beyond its centre on a moving-source tester: to cover "
                  "every zone, sweep about 1.67 mm, for instance 35 steps of 0.050 mm starting "
                  "0.25 mm nearer the mirror than the centre's null.");
    // The classic report keeps its numbers: the first step's ROC for those zones.
    for (int z : {3, 4, 5}) EXPECT_DOUBLE_EQ(doc->m_dZoneRoc[static_cast<size_t>(z)], 2399.8);
}

TEST_F(VirtualTest, FixedSourceSweepBeforeTheNullsSaysSoAndSuggestsTwiceTheTravel) {
    // A fixed-source tester started 0.8 mm short: the readings (halfway between the source
    // and the knife) reach only 0.2 mm towards R, and no zone nulls.
    Run(SmallPicture(false), 4, 8, 2399.0, 0.05);
    ASSERT_TRUE(doc->m_precise.bResults);
    EXPECT_EQ(doc->ZonesWithoutNull(), (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("nulls its edge 2.34 mm of ROC travel beyond its centre on a "
                                    "fixed-source tester"),
              std::string::npos)
        << host.messages[0];
    // No zone crossed, and so no other zone tells which side its null is on: a zone's own
    // trend towards zero does, where the difference still changes along the sweep (the inner
    // ones); none is put on the wrong side.
    for (int z = 0; z < 4; ++z) {
        const uint32_t f = doc->m_precise.zones[static_cast<size_t>(z)].nFlags;
        EXPECT_FALSE(f & kPreciseNullBefore) << z;
        if (z < 2) {
            EXPECT_TRUE(f & kPreciseNullBeyond) << z;
        }
    }
}

TEST(PreciseFrame, AdjustingTheFrameMovesTheSubpixelMirrorWithIt) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    const CTestFrame disc = DiscFrame(200, 160, 97, 83, 50, 200, 10);
    SampleFrame(doc, disc);
    doc.OnFindMirror();
    ASSERT_TRUE(doc.m_precise.mirror.bValid);
    // The lit pixels of a disc drawn in whole pixels cover, row by row, its true chords.
    EXPECT_NEAR(doc.m_precise.mirror.dCenterX, 97, 0.05);
    EXPECT_NEAR(doc.m_precise.mirror.dCenterY, 83, 0.05);
    EXPECT_NEAR(doc.m_precise.mirror.dRadius, 50.0, 0.1);
    const SSubpixelMirror found = doc.m_precise.mirror;
    doc.AdjustMirror(2, -1, 3);
    EXPECT_DOUBLE_EQ(doc.m_precise.mirror.dCenterX, found.dCenterX + 2);
    EXPECT_DOUBLE_EQ(doc.m_precise.mirror.dCenterY, found.dCenterY - 1);
    EXPECT_DOUBLE_EQ(doc.m_precise.mirror.dRadius, found.dRadius + 3);
    doc.AdjustMirror(0, 0, -1000);
    EXPECT_EQ(doc.m_nRadiusPx, 0);
    EXPECT_FALSE(doc.m_precise.mirror.bValid);

    // A picture without a disc leaves no sub-pixel mirror, and a test there no precise readings.
    SampleFrame(doc, UniformFrame(200, 160, 90));
    doc.OnFindMirror();
    EXPECT_FALSE(doc.m_precise.mirror.bValid);
}

// A zone that only flickers about zero can change sign between steps with a line through them
// so flat that its zero's standard error is many sweeps long: that is no reading, and the test
// saves as a file that loads again.
TEST(PreciseNoise, ANullLessCertainThanTheSweepIsNoReading) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = 2;
    doc.m_nRocSteps = 3;
    doc.AllocateZoneArrays(false);
    const double roc[3] = {1500.00, 1500.05, 1500.10};
    const double flicker[3] = {0.520965, -1.12212, 0.543292};
    const double clean[3] = {-1.0, 0.1, 1.2};
    doc.m_precise.diff.assign(6, 0.0);
    for (int s = 0; s < 3; ++s) {
        doc.m_pRocAtStep[s] = roc[s];
        doc.m_precise.diff[static_cast<size_t>(2 * s)] = flicker[s];
        doc.m_precise.diff[static_cast<size_t>(2 * s + 1)] = clean[s];
    }
    doc.m_precise.bRowsOnMirror = true;
    doc.ComputePreciseReadings();
    ASSERT_TRUE(doc.m_precise.bResults);
    EXPECT_FALSE(doc.m_precise.zones[0].HasNull()) << "sigma " << doc.m_precise.zones[0].dSigma;
    ASSERT_TRUE(doc.m_precise.zones[1].HasNull());
    EXPECT_LE(doc.m_precise.zones[1].dSigma, 0.1);

    doc.m_bResults = true;
    CLumetryDoc loaded(host);
    std::string error;
    EXPECT_TRUE(loaded.SerializeFromBytes(doc.SerializeToBytes(), &error)) << error;
}
