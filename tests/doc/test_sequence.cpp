// The automatic test driven tick by tick through OnNewFrame against a small model stand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "doc/CommandTable.h"
#include "test_sequence_stand.h"

namespace {


class Sequence : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        CModelStand::LocateMirror(doc);
    }
    void UseSteps(int steps, int zones = 40) {
        doc.m_nRocSteps = steps;
        doc.m_nZones = zones;
        doc.AllocateZoneArrays(false);
    }
    CommandState State(int id) { return QueryCommand(id, CommandContext{doc, false, true}); }

    CInScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc{host};
    CModelStand stand;
};

TEST_F(Sequence, TicksFromKnifeCorrectionsToRecordedStepsWithTheDefaults) {
    UseSteps(3);
    host.rocAnswers.push_back(1500.0);
    doc.OnStartTest();
    ASSERT_TRUE(doc.m_bTestRunning);
    const TestRun run = RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning);

    // Brightness 110, 120, 130: two corrections outwards, then every step lies in the band.
    // From online: 5 sampling ticks, 3 waiting, the evaluation on tick 9.
    EXPECT_EQ(run.knifeTicks, (std::vector<int>{9, 19}));
    EXPECT_EQ(run.knifeMoves, (std::vector<double>{kKnifeStep, kKnifeStep}));
    EXPECT_EQ(run.recordTicks, (std::vector<int>{29, 45, 61}));
    // The ROC move comes after the pause that follows a recorded row.
    EXPECT_EQ(run.rocTicks, (std::vector<int>{33, 49}));
    EXPECT_EQ(run.ticks, 61);
}

TEST_F(Sequence, BandEdgesDecideBetweenKnifeMoveAndRecord) {
    struct Case {
        int brightness;
        double knifeMove;  // 0: recorded
    };
    const Case cases[] = {{121, +kKnifeStep}, {122, 0.0}, {127, 0.0}, {132, 0.0}, {133, -kKnifeStep},
                          {0, +kKnifeStep},   {255, -kKnifeStep}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        CScriptedHost h;
        CLumetryDoc d(h);
        CModelStand::LocateMirror(d);
        const CTestFrame disc = DiscFrame(64, 64, 32, 32, 24, c.brightness, 0);
        SampleFrame(d, disc);
        ASSERT_EQ(d.m_nMode, kModeImage);
        d.OnStartTest();
        // In image mode the very next tick evaluates the averaged image already there.
        d.OnNewFrame(disc.Header());
        EXPECT_EQ(d.m_nBrightness, c.brightness);
        EXPECT_DOUBLE_EQ(d.m_pStage->m_dKnifePos, c.knifeMove);
        if (c.knifeMove != 0.0) {
            EXPECT_FALSE(d.m_bRocMovePending);
            EXPECT_EQ(d.m_nMode, kModeOnline);
            EXPECT_EQ(d.m_nPauseLeft, 1);
        } else {
            EXPECT_TRUE(d.m_bRocMovePending);
            EXPECT_TRUE(d.m_bZonesScanned);
            EXPECT_EQ(d.m_nPauseLeft, d.m_nPause);
            EXPECT_EQ(d.m_nStep, 0);
        }
    }
}

TEST_F(Sequence, RecordedRocForMovingAndFixedSource) {
    struct Case {
        bool moving;
        double recorded;
    };
    for (const Case c : {Case{true, 1500.3}, Case{false, 1500.15}}) {
        CScriptedHost h;
        CLumetryDoc d(h);
        CModelStand::LocateMirror(d);
        d.m_bMovingSource = c.moving;
        const CTestFrame disc = DiscFrame(64, 64, 32, 32, 24, 127, 0);
        SampleFrame(d, disc);
        h.rocAnswers.push_back(1500.0);
        d.OnStartTest();
        EXPECT_DOUBLE_EQ(d.m_dRocReference, 1500.0);
        d.m_pStage->m_dRocPos = 1500.3;  // where the stand has been taken since
        d.OnNewFrame(disc.Header());
        EXPECT_DOUBLE_EQ(d.m_pRocAtStep[0], c.recorded) << "moving source " << c.moving;
    }
}

TEST_F(Sequence, TwoStepTestMovesTheRocAxisOnceAndEndsInImageMode) {
    UseSteps(2);
    host.rocAnswers.push_back(1500.0);
    doc.OnStartTest();
    const TestRun run = RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning);
    EXPECT_EQ(run.rocTicks.size(), 1u);
    EXPECT_DOUBLE_EQ(doc.m_pStage->m_dRocPos, 1500.0 + doc.m_dRocIncrement);
    EXPECT_DOUBLE_EQ(doc.m_pRocAtStep[0], 1500.0);
    EXPECT_DOUBLE_EQ(doc.m_pRocAtStep[1], 1500.05);
    EXPECT_EQ(doc.m_nStep, 1);
    EXPECT_EQ(doc.m_nMode, kModeImage);
    EXPECT_TRUE(doc.m_bResults);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(), kCompleted);
    EXPECT_TRUE(FileExists("zonalyze.txt"));
}

TEST_F(Sequence, CompleteTestFindsEachZonesNullAndEnablesTheExports) {
    UseSteps(5, 8);
    host.rocAnswers.push_back(1500.0);
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdStartTest));
    EXPECT_EQ(host.rocDialogs, 1);
    EXPECT_FALSE(State(kCmdExportCsv).enabled);
    RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning);
    // The manual prompts of the four ROC moves and two knife steps, then the completion.
    ASSERT_EQ(host.messages.size(), 7u);
    EXPECT_EQ(host.messages.back(), kCompleted);
    EXPECT_TRUE(State(kCmdExportCsv).enabled);
    EXPECT_TRUE(State(kCmdExportZonal).enabled);

    // Each zone nulls where the model puts the ring the zone is scanned on.
    for (int z = 0; z < doc.m_nZones; ++z) {
        const double rhoPx = static_cast<int>(CModelStand::kRadius * doc.m_pZoneRadius[z] / doc.m_dMirrorRadius);
        EXPECT_NEAR(doc.m_dZoneRoc[z], stand.NullAt(rhoPx), 0.01) << "zone " << z;
    }
    const std::string report = ReadText("zonalyze.txt");
    EXPECT_NE(report.find("Raw Data (Brightness Difference):"), std::string::npos);
    EXPECT_NE(report.find("1500.200"), std::string::npos);

    // A new test takes the results away again until it completes.
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdStartTest));
    EXPECT_FALSE(doc.m_bResults);
    EXPECT_FALSE(State(kCmdExportCsv).enabled);
    EXPECT_FALSE(State(kCmdExportZonal).enabled);
}

TEST_F(Sequence, CancelledRocInputStillStartsFromTheControllersPosition) {
    doc.m_pStage->m_dRocPos = 1234.5;
    doc.m_dRocReference = 0.0;
    doc.OnStartTest();  // no answer scripted: Cancel
    EXPECT_EQ(host.rocDialogs, 1);
    EXPECT_TRUE(doc.m_bTestRunning);
    EXPECT_DOUBLE_EQ(doc.m_dRocReference, 1234.5);
    EXPECT_DOUBLE_EQ(doc.m_pStage->m_dRocPos, 1234.5);
}

TEST_F(Sequence, AbortMidSampleStopsAtOnceAndTheSampleEndsWithoutPause) {
    doc.OnStartTest();
    RunTick(doc, stand);
    RunTick(doc, stand);
    ASSERT_EQ(doc.m_nMode, kModeSampling);
    ASSERT_TRUE(State(kCmdAbortTest).enabled);
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdAbortTest));
    EXPECT_FALSE(doc.m_bTestRunning);
    EXPECT_FALSE(State(kCmdAbortTest).enabled);
    for (int i = 0; i < 10; ++i) {
        const TickEvents e = RunTick(doc, stand);
        EXPECT_FALSE(e.knifeMoved || e.rocMoved || e.recorded);
    }
    EXPECT_EQ(doc.m_nMode, kModeImage);
    EXPECT_TRUE(doc.m_bSampled);
    EXPECT_EQ(doc.m_nPauseLeft, 0);
    EXPECT_FALSE(doc.m_bResults);
}

TEST_F(Sequence, NewTestAfterAbortBeforeTheRocMoveRecordsStepZeroFirst) {
    UseSteps(3);
    stand.baseBrightness = 127.0;
    doc.OnStartTest();
    TestRun run = RunTest(doc, stand, 2000, [&](int) {
        if (doc.m_bRocMovePending) doc.OnAbortTest();
    });
    ASSERT_TRUE(doc.m_bRocMovePending);
    ASSERT_GT(doc.m_nPauseLeft, 0);
    const double roc = doc.m_pStage->m_dRocPos;

    doc.OnStartTest();
    EXPECT_FALSE(doc.m_bRocMovePending);
    EXPECT_EQ(doc.m_nPauseLeft, 0);
    // Still in image mode: the next tick records step 0 at the same place, moving nothing.
    const TickEvents e = RunTick(doc, stand);
    EXPECT_TRUE(e.recorded);
    EXPECT_FALSE(e.rocMoved);
    EXPECT_EQ(doc.m_nStep, 0);
    EXPECT_DOUBLE_EQ(doc.m_pRocAtStep[0], roc);
}

// A host whose message boxes run commands while they are open, as a modal box lets the user.
class CInterruptingHost : public CScriptedHost {
public:
    std::function<void(const std::string&)> whileShown;
    void MessageBox(const std::string& text) override {
        CScriptedHost::MessageBox(text);
        if (whileShown) whileShown(text);
    }
};

TEST(SequencePrompts, RestartDuringTheRocPromptBeginsAgainAtStepZero) {
    CInScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    CInterruptingHost host;
    CLumetryDoc doc(host);
    CModelStand::LocateMirror(doc);
    doc.m_nRocSteps = 3;
    doc.AllocateZoneArrays(false);
    CModelStand stand;
    stand.baseBrightness = 127.0;
    bool restarted = false;
    host.whileShown = [&](const std::string& text) {
        if (restarted || text.rfind("Move ROC", 0) != 0) return;
        restarted = true;
        doc.OnAbortTest();
        doc.OnStartTest();
    };
    doc.OnStartTest();
    RunTest(doc, stand, 200, [&](int) {
        if (restarted) doc.m_bTestRunning = false;  // stop right after the prompt returned
    });
    ASSERT_TRUE(restarted);
    EXPECT_EQ(doc.m_nStep, 0);
    EXPECT_FALSE(doc.m_bRocMovePending);
    EXPECT_EQ(doc.m_nPauseLeft, 0);
}

TEST_F(Sequence, UnwritableReportStillEndsTheTestWithTheErrorOnly) {
    UseSteps(2);
    // A directory of the report's name cannot be opened as a file.
    ASSERT_EQ(::mkdir("zonalyze.txt", 0700), 0);
    doc.OnStartTest();
    RunTest(doc, stand);
    EXPECT_FALSE(doc.m_bTestRunning);
    std::vector<std::string> shown;
    for (const std::string& m : host.messages)
        if (m.rfind("Move ", 0) != 0) shown.push_back(m);  // the manual prompts aside
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Failed to write 'zonalyze.txt'"), std::string::npos) << shown[0];
    EXPECT_EQ(doc.m_nMode, kModeImage);
}

// A host that hears of the completion apart from the message's words.
class CCompletionHost : public CScriptedHost {
public:
    std::vector<std::pair<std::string, std::string>> completions;
    void OnTestCompleted(const std::string& report, const std::string& message) override {
        completions.emplace_back(report, message);
    }
};

TEST(SequenceCompletion, TheHostIsToldTheReportsNameWithTheMessage) {
    CInScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    CModelStand stand;
    for (const bool reportWritable : {true, false}) {
        SCOPED_TRACE(reportWritable ? "report written" : "report not written");
        CCompletionHost host;
        CLumetryDoc doc(host);
        CModelStand::LocateMirror(doc);
        doc.m_nRocSteps = 2;
        doc.AllocateZoneArrays(false);
        if (!reportWritable) {
            ASSERT_EQ(std::remove("zonalyze.txt"), 0);  // the first run's report
            ASSERT_EQ(::mkdir("zonalyze.txt", 0700), 0);
        }
        doc.OnStartTest();
        RunTest(doc, stand);
        ASSERT_FALSE(doc.m_bTestRunning);
        if (reportWritable) {
            ASSERT_EQ(host.completions.size(), 1u);
            EXPECT_EQ(host.completions[0].first, "zonalyze.txt");
            EXPECT_EQ(host.completions[0].second, kCompleted);
            // Told once, and not as a plain message as well.
            for (const std::string& m : host.messages) EXPECT_NE(m, kCompleted);
        } else {
            // No report: the failure is the message, and nothing claims a completion.
            EXPECT_TRUE(host.completions.empty());
        }
    }
}

TEST_F(Sequence, StepBeyondTheArraysIsNeverRecorded) {
    UseSteps(2);
    stand.baseBrightness = 127.0;
    doc.OnStartTest();
    // Say a loaded file or a stray store left the step index past the last row.
    for (int i = 0; i < 9 && doc.m_nMode != kModeImage; ++i) RunTick(doc, stand);
    while (doc.m_nPauseLeft > 0) RunTick(doc, stand);
    doc.m_nStep = 2;
    doc.m_pRocAtStep[1] = -1.0;
    RunTick(doc, stand);
    EXPECT_FALSE(doc.m_bTestRunning);
    EXPECT_FALSE(doc.m_bResults);
    EXPECT_DOUBLE_EQ(doc.m_pRocAtStep[1], -1.0);
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(Sequence, RulesWhileATestRuns) {
    struct Case {
        int id;
        CommandState state;
    };
    const Case cases[] = {
        {kCmdRocMinus1, {false, false}},   {kCmdRocMinus01, {false, false}},
        {kCmdRocPlus01, {false, false}},   {kCmdRocPlus1, {false, false}},
        {kCmdRocAdjust, {false, false}},   {kCmdViewOnline, {false, true}},
        {kCmdViewImage, {false, false}},   {kCmdStartTest, {false, true}},
        {kCmdAbortTest, {true, false}},    {kCmdKnifeIn100, {true, false}},
        {kCmdKnifeIn400, {true, false}},   {kCmdKnifeOut400, {true, false}},
        {kCmdKnifeOut100, {true, false}},  {kCmdCollectSamples, {true, false}},
        {kCmdChangeParameters, {false, false}}, {kCmdFileOpen, {false, false}},
    };
    doc.OnStartTest();
    for (const Case& c : cases) EXPECT_EQ(State(c.id), c.state) << "command " << c.id;
    // Disabled means not run: the arrays stay those the sequence records into.
    host.editParameters = [](CParametersForm&) { return true; };
    EXPECT_FALSE(ExecuteDocumentCommand(doc, kCmdChangeParameters));
    EXPECT_FALSE(ExecuteDocumentCommand(doc, kCmdRocPlus1));
    EXPECT_DOUBLE_EQ(doc.m_pStage->m_dRocPos, 0.0);
}

}  // namespace
