// Sampling at the camera's rate: the frames of a sample, the stand's settling counted in frames,
// nothing waiting after a sample or before a ROC move; the command that chooses it and the
// progress that follows it. The classic timing stays what test_sequence pins.
#include <gtest/gtest.h>

#include "doc/CommandTable.h"
#include "doc/DocProgress.h"
#include "test_sequence_stand.h"

namespace {

class CameraRate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        CModelStand::LocateMirror(doc);
        doc.m_nRocSteps = 3;
        doc.AllocateZoneArrays(false);
        doc.m_sampling.bCameraRate = true;
        doc.m_sampling.nFrames = 12;
        doc.m_sampling.dSettleSeconds = 0.2;  // six frames at 30 a second
    }

    CInScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc{host};
    CModelStand stand;
};

}  // namespace

TEST(SamplingPlan, TheSettlingIsCountedInWholeFrames) {
    SSamplingPlan plan;
    EXPECT_EQ(plan.FramesPerSample(), kFramesPerSample);  // classic unless asked
    EXPECT_EQ(plan.AfterRocMove(3), 3);
    EXPECT_EQ(plan.AfterKnifeStep(), 1);
    EXPECT_EQ(plan.AfterSample(3), 3);
    EXPECT_EQ(plan.BeforeRocMove(3), 3);
    EXPECT_EQ(plan.TickSeconds(), 1.0);
    plan.bCameraRate = true;
    struct SCase {
        double dSettle, dRate;
        int nTicks;
    };
    const SCase cases[] = {{0.5, 30, 15}, {0.31, 30, 10}, {0.3, 30, 9}, {0, 30, 0},
                           {1.0, 25, 25}, {-1, 30, 0},    {0.5, 0, 0}};
    for (const SCase& c : cases) {
        plan.dSettleSeconds = c.dSettle;
        plan.dFrameRate = c.dRate;
        EXPECT_EQ(plan.SettleTicks(), c.nTicks) << c.dSettle << " s at " << c.dRate;
    }
    plan.dFrameRate = 30;
    plan.dSettleSeconds = 0.5;
    EXPECT_EQ(plan.AfterRocMove(3), 15);
    EXPECT_EQ(plan.AfterKnifeStep(), 15);
    EXPECT_EQ(plan.AfterSample(3), 0);
    EXPECT_EQ(plan.BeforeRocMove(3), 0);
    EXPECT_DOUBLE_EQ(plan.TickSeconds(), 1.0 / 30);
    plan.nFrames = 0;
    EXPECT_EQ(plan.FramesPerSample(), 1);
    plan.nFrames = 1 << 30;
    EXPECT_EQ(plan.FramesPerSample(), SSamplingPlan::kMaxFrames);
}

TEST_F(CameraRate, ATestWaitsOnlyForTheStandToSettle) {
    host.rocAnswers.push_back(1500.0);
    doc.OnStartTest();
    // A sample: the first of its twelve frames on the tick that starts it, and every frame's
    // progress counts to twelve.
    RunTick(doc, stand);
    EXPECT_EQ(doc.m_nMode, kModeSampling);
    EXPECT_EQ(doc.m_nFramesLeft, 11);
    const STestProgress p = TestProgress(doc);
    EXPECT_EQ(TestPhaseText(p), "sampling frame 2 of 12");
    const TestRun run = RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning);
    ASSERT_TRUE(doc.m_bResults);
    // Brightness 110, 120, 130 as in the classic test: two knife corrections, each judged on a
    // fresh sample after six frames of settling; a recorded row is followed at once by the ROC
    // move, which is followed by the settling, twelve frames and the evaluation.
    const int sample = 12, settle = 6;
    // The first sample: 11 more frames, then the evaluation on the next tick.
    const int first = sample;  // ticks counted from the one after the start tick
    EXPECT_EQ(run.knifeTicks, (std::vector<int>{first, first + 1 + settle + sample}));
    const int recorded = first + 2 * (1 + settle + sample);
    EXPECT_EQ(run.recordTicks,
              (std::vector<int>{recorded, recorded + 2 + settle + sample, recorded + 2 * (2 + settle + sample)}));
    EXPECT_EQ(run.rocTicks, (std::vector<int>{recorded + 1, recorded + 3 + settle + sample}));
}

TEST_F(CameraRate, TheCommandChoosesThePlanBetweenTests) {
    auto state = [&] { return QueryCommand(kCmdCameraRate, CommandContext{doc, false, true}); };
    doc.m_sampling.bCameraRate = false;
    EXPECT_TRUE(state().enabled);
    EXPECT_FALSE(state().checked);
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdCameraRate));
    EXPECT_TRUE(doc.m_sampling.bCameraRate);
    EXPECT_TRUE(state().checked);
    host.rocAnswers.push_back(1500.0);
    doc.OnStartTest();
    EXPECT_FALSE(state().enabled);
    ExecuteDocumentCommand(doc, kCmdCameraRate);
    EXPECT_TRUE(doc.m_sampling.bCameraRate);  // not while the test runs
    bool found = false;
    for (const MenuPopup& popup : MenuBar())
        for (const MenuItem& item : popup.items)
            if (item.id == kCmdCameraRate) {
                found = true;
                EXPECT_STREQ(popup.label, "Sequence");
                EXPECT_STREQ(item.label, "Sample at the Camera's Rate");
            }
    EXPECT_TRUE(found);
}
