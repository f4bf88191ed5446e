// The test's progress as the status bar shows it: step, phase, share done and ticks left read
// off the sequence tick by tick; the stand's line; the nulls among the rows recorded so far.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "doc/DocProgress.h"
#include "stage/PtyPair.h"
#include "test_sequence_stand.h"

namespace {

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        CModelStand::LocateMirror(doc);
    }
    void UseSteps(int steps, int zones) {
        doc.m_nRocSteps = steps;
        doc.m_nZones = zones;
        doc.AllocateZoneArrays(false);
    }

    CInScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc{host};
    CModelStand stand;
};

TEST_F(Progress, FollowsAWholeTestTickByTick) {
    // Brightness 110 at the start: two knife corrections, then every step lies in the band.
    UseSteps(4, 8);
    host.rocAnswers.push_back(1500.0);
    doc.OnStartTest();
    STestProgress before = TestProgress(doc);
    EXPECT_TRUE(before.bRunning);
    EXPECT_EQ(TestStepText(before), "Step 1 of 4");
    const long long nominal = before.nTicksLeft;
    long long knifeExtra = 0;
    std::set<ETestPhase> phases;
    std::vector<int> stepsSeen;

    const TestRun run = RunTest(doc, stand, 2000, [&](int) {
        const STestProgress now = TestProgress(doc);
        EXPECT_GE(now.dFraction, before.dFraction) << "the bar never goes back";
        if (now.bRunning) {
            phases.insert(now.phase);
            if (stepsSeen.empty() || stepsSeen.back() != now.nStep) stepsSeen.push_back(now.nStep);
            EXPECT_FALSE(TestPhaseText(now).empty());
            // Each tick takes one tick off, except a knife step, which adds its own.
            if (now.nKnifeSteps > before.nKnifeSteps)
                knifeExtra += now.nTicksLeft - (before.nTicksLeft - 1);
            else
                EXPECT_EQ(now.nTicksLeft, before.nTicksLeft - 1);
        }
        before = now;
    });
    ASSERT_FALSE(doc.m_bTestRunning);
    EXPECT_EQ(run.knifeTicks.size(), 2u);
    // The nominal count at the start, with what the two corrections added, is the test's length.
    EXPECT_EQ(nominal + knifeExtra, run.ticks);
    EXPECT_EQ(stepsSeen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(phases, (std::set<ETestPhase>{ETestPhase::Settling, ETestPhase::Sampling,
                                            ETestPhase::Measuring, ETestPhase::RegulatingKnife,
                                            ETestPhase::Scanned}));
    const STestProgress done = TestProgress(doc);
    EXPECT_FALSE(done.bRunning);
    EXPECT_EQ(done.dFraction, 1.0);
    EXPECT_EQ(done.nRecorded, 4);
    EXPECT_EQ(TestStepText(done), "");
    EXPECT_EQ(TestPhaseText(done), "");
}

TEST_F(Progress, PhaseTextsOfTheSequenceStates) {
    struct Case {
        int mode, framesLeft, pauseLeft;
        bool pending;
        int knifeSteps;
        const char* text;
        long long ticksLeft;  // with 3 steps, pause 3, at step 2
    };
    // A cycle is 3 x 3 + 7 = 16 ticks; one more step follows step 2.
    const Case cases[] = {
        {kModeOnline, 0, 3, false, 0, "settling", 3 + 5 + 3 + 1 + 16},
        {kModeSampling, 5, 0, false, 0, "sampling frame 1 of 5", 5 + 3 + 1 + 16},
        {kModeSampling, 1, 0, false, 0, "sampling frame 5 of 5", 1 + 3 + 1 + 16},
        {kModeImage, 0, 2, false, 0, "measuring the brightness", 2 + 1 + 16},
        {kModeOnline, 0, 1, false, 1, "regulating the knife (1 step)", 1 + 5 + 3 + 1 + 16},
        {kModeSampling, 3, 0, false, 4, "regulating the knife (4 steps)", 3 + 3 + 1 + 16},
        {kModeImage, 0, 3, true, 0, "zones scanned, the ROC axis moves next", 4 + 12},
    };
    UseSteps(3, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        doc.m_bTestRunning = true;
        doc.m_nStep = 1;
        doc.m_nMode = c.mode;
        doc.m_nFramesLeft = c.framesLeft;
        doc.m_nPauseLeft = c.pauseLeft;
        doc.m_bRocMovePending = c.pending;
        doc.m_knife.nSteps = c.knifeSteps;
        const STestProgress p = TestProgress(doc);
        EXPECT_EQ(TestStepText(p), "Step 2 of 3");
        EXPECT_EQ(TestPhaseText(p), c.text);
        EXPECT_EQ(p.nTicksLeft, c.ticksLeft);
        EXPECT_GT(p.dFraction, 1.0 / 3 - 1e-9);
        EXPECT_LT(p.dFraction, 2.0 / 3 + 1e-9);
    }
    // Counts out of their range (a stale step, no steps at all) give no text beyond them.
    doc.m_bRocMovePending = false;
    doc.m_nStep = 99;
    EXPECT_EQ(TestStepText(TestProgress(doc)), "Step 3 of 3");
    doc.m_nRocSteps = 0;
    EXPECT_EQ(TestProgress(doc).dFraction, 0.0);
}

TEST(ProgressTime, TimeLeftFromTicksThenFromThePace) {
    STestProgress p;
    p.bRunning = true;
    p.nTicksLeft = 1600;
    p.dFraction = 0.01;
    EXPECT_DOUBLE_EQ(*EstimateSecondsLeft(p, 20.0, 1.0), 1600.0);  // too little done to judge
    p.dFraction = 0.25;
    EXPECT_DOUBLE_EQ(*EstimateSecondsLeft(p, 600.0, 1.0), 1800.0);  // 10 min for a quarter
    EXPECT_FALSE(EstimateSecondsLeft(p, NAN, 1.0));
    EXPECT_FALSE(EstimateSecondsLeft(p, 10.0, -1.0));
    p.bRunning = false;
    EXPECT_FALSE(EstimateSecondsLeft(p, 600.0, 1.0));

    // A test by hand: before a twentieth is done, the ticks and the steps left at the user's
    // pace, known from the prompts answered.
    p.bRunning = true;
    p.dFraction = 0.01;
    p.nSteps = 100;
    p.nRecorded = 0;
    struct SCase {
        SHandPace hand;
        int recorded;
        double left;
    } cases[] = {
        {{0, 0, 0.0}, 0, 1600.0},       // both axes automatic
        {{2, 0, 0.0}, 0, 1600.0},       // nothing answered yet: the ticks alone
        {{2, 3, 60.0}, 0, 1600.0 + 100 * 2 * 20.0},  // 20 s a prompt, two prompts a step
        {{2, 3, 90.0}, 2, 1600.0 + 98 * 45.0},       // 45 s of the hand a recorded step
    };
    for (const SCase& c : cases) {
        p.nRecorded = c.recorded;
        EXPECT_DOUBLE_EQ(*EstimateSecondsLeft(p, 20.0, 1.0, c.hand), c.left) << c.hand.nAnswered;
    }
    p.dFraction = 0.25;  // then the pace of the whole test, the hand in it
    EXPECT_DOUBLE_EQ(*EstimateSecondsLeft(p, 600.0, 1.0, {2, 50, 500.0}), 1800.0);
    p.bRunning = false;

    const std::pair<double, const char*> durations[] = {
        {0, "0:00"}, {7.9, "0:07"}, {59.99, "0:59"}, {1665, "27:45"}, {3723, "1:02:03"},
        {-1, "-:--"}, {INFINITY, "-:--"}, {NAN, "-:--"}};
    for (const auto& [s, text] : durations) EXPECT_EQ(FormatDuration(s), text) << s;
}

TEST(ProgressStand, TheLineInAFewWords) {
    CStageController none("");
    EXPECT_EQ(StandStatus(none).text, "Stand: manual");

    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CStageController stage(pty.Path());
    SStandStatus s = StandStatus(stage);
    EXPECT_EQ(s.text, "Stand: manual");
    EXPECT_EQ(s.detail, pty.Path() + " not in use while both axes are manual");
    stage.SetRocAutomatic(true);  // opens the line and sends the init command
    s = StandStatus(stage);
    EXPECT_TRUE(s.bOk);
    EXPECT_EQ(s.text, "Stand: " + pty.Path() + ", last write OK");
    EXPECT_EQ(s.detail, "ROC automatic, knife manual, 1 line sent");
    stage.SetKnifeAutomatic(true);
    EXPECT_TRUE(stage.MoveRoc(0.05));
    EXPECT_EQ(StandStatus(stage).detail, "ROC and knife automatic, 2 lines sent");

    pty.CloseMaster();  // the controller is gone
    EXPECT_FALSE(stage.MoveKnife(0.0025));
    s = StandStatus(stage);
    EXPECT_FALSE(s.bOk);
    EXPECT_EQ(s.text, "Stand: " + pty.Path() + ", the last write failed");
    EXPECT_EQ(s.detail, "ROC and knife automatic, 2 lines sent");

    CStageController missing("/dev/zonalyze-no-such-port");
    missing.SetKnifeAutomatic(true);
    s = StandStatus(missing);
    EXPECT_FALSE(s.bOk);
    EXPECT_EQ(s.text, "Stand: /dev/zonalyze-no-such-port could not be opened");
    EXPECT_EQ(s.detail, "knife automatic, ROC manual");
}

TEST_F(Progress, NullsAmongTheRecordedRows) {
    UseSteps(4, 3);
    const double roc[] = {10.0, 10.1, 10.2, 10.3};
    // Zone 0 crosses between rows 1 and 2, zone 1 is exactly 0 at row 1, zone 2 never crosses.
    const int diff[3][4] = {{-6, -2, 2, 4}, {-3, 0, 3, 5}, {5, 3, 3, 2}};
    for (int s = 0; s < 4; ++s) {
        doc.m_pRocAtStep[s] = roc[s];
        for (int z = 0; z < 3; ++z) doc.m_pRawData[z + s * 3] = diff[z][s];
    }
    doc.m_test.nRecordedSteps = 2;
    EXPECT_FALSE(RecordedNull(doc, 0));  // not yet crossed
    EXPECT_FALSE(RecordedNull(doc, 1));  // the zero needs a later row
    doc.m_test.nRecordedSteps = 3;
    ASSERT_TRUE(RecordedNull(doc, 0));
    EXPECT_NEAR(*RecordedNull(doc, 0), 10.1 + 0.1 * 2.0 / 4.0, 1e-12);
    ASSERT_TRUE(RecordedNull(doc, 1));
    EXPECT_DOUBLE_EQ(*RecordedNull(doc, 1), 10.1);
    doc.m_test.nRecordedSteps = 4;
    EXPECT_FALSE(RecordedNull(doc, 2));
    EXPECT_FALSE(RecordedNull(doc, 3));
    EXPECT_FALSE(RecordedNull(doc, -1));

    // Once every row is in, the nulls are the zone results' readings.
    doc.ComputeZeroCrossings();
    EXPECT_DOUBLE_EQ(*RecordedNull(doc, 0), doc.m_dZoneRoc[0]);
    EXPECT_DOUBLE_EQ(*RecordedNull(doc, 1), doc.m_dZoneRoc[1]);

    // A count beyond the arrays reads no further than they reach.
    doc.m_test.nRecordedSteps = 1000;
    EXPECT_EQ(RecordedRows(doc), 4);
}

}  // namespace
