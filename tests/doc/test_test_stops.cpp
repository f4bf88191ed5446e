// A running test stops on the first axis move that does not go out, keeps its rows and says
// why; the knife regulation always ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "stage/PtyPair.h"
#include "test_sequence_stand.h"

namespace {

constexpr const char* kCompleted = "Automatic Test completed, see file 'zonalyze.txt' !";

class CStopHost : public CScriptedHost {
public:
    std::vector<std::string> stops;
    void OnTestStopped(const std::string& reason) override { stops.push_back(reason); }
};

// Reads what the program wrote so far on the controller's end, without waiting.
std::string Drain(CPtyPair& line) {
    std::string got;
    char buf[512];
    for (;;) {
        if (line.Master() < 0) return got;
        const ssize_t n = ::read(line.Master(), buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return got;
    }
}

class TestStops : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        host.rocAnswers.push_back(1500.0);
    }
    void UseSteps(CLumetryDoc& doc, int steps, int zones) {
        CModelStand::LocateMirror(doc);
        doc.m_nRocSteps = steps;
        doc.m_nZones = zones;
        doc.AllocateZoneArrays(false);
    }
    CInScratchDir dir;
    CStopHost host;
    CModelStand stand;
};

TEST_F(TestStops, FailedRocWriteStopsTheTestAndKeepsTheRows) {
    CPtyPair line;
    ASSERT_TRUE(line.Ok());
    host.port = line.Path();
    CLumetryDoc doc(host);
    UseSteps(doc, 5, 8);
    doc.m_pStage->SetRocAutomatic(true);
    doc.m_pStage->SetKnifeAutomatic(true);
    doc.OnStartTest();
    std::string wire;
    // The controller goes away once the second row is recorded: the next ROC move fails.
    RunTest(doc, stand, 2000, [&](int) {
        wire += Drain(line);
        if (doc.m_test.nRecordedSteps == 2 && doc.m_bRocMovePending) line.CloseMaster();
    });
    ASSERT_FALSE(doc.m_bTestRunning);
    EXPECT_FALSE(doc.m_bResults);
    EXPECT_EQ(wire, "mf gsa 0\r\nmgs 64\r\nmgs 64\r\nmgw 1280\r\n");
    ASSERT_EQ(host.stops.size(), 1u);
    EXPECT_NE(host.stops[0].find("The ROC axis did not move: 'mgw 1280' could not be written to '" +
                                 line.Path() + "': Input/output error"),
              std::string::npos)
        << host.stops[0];
    EXPECT_NE(host.stops[0].find("2 of 5 rows were recorded"), std::string::npos) << host.stops[0];
    // No completion, no report; the two rows are there to be written out.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(FileExists("zonalyze.txt"));
    EXPECT_EQ(doc.m_test.nRecordedSteps, 2);
    EXPECT_DOUBLE_EQ(doc.m_pRocAtStep[0], 1500.0);
    EXPECT_DOUBLE_EQ(doc.m_pRocAtStep[1], 1500.05);
    std::string error;
    ASSERT_TRUE(doc.WriteRecordedRows("rows.txt", &error)) << error;
    const std::string rows = ReadText("rows.txt");
    EXPECT_EQ(rows.rfind("Raw Data (Brightness Difference):\r\nROC..... :1500.000 :1500.050 :\r\n", 0), 0u)
        << rows;

    // Later ticks move nothing.
    const int64_t sent = doc.m_pStage->LinesSent();
    for (int i = 0; i < 40; ++i) RunTick(doc, stand);
    EXPECT_EQ(doc.m_pStage->LinesSent(), sent);
    EXPECT_EQ(host.stops.size(), 1u);
}

TEST_F(TestStops, FailedKnifeWriteStopsTheTestBeforeAnyRow) {
    CPtyPair line;
    ASSERT_TRUE(line.Ok());
    host.port = line.Path();
    CLumetryDoc doc(host);
    UseSteps(doc, 3, 8);
    doc.m_pStage->SetKnifeAutomatic(true);
    doc.OnStartTest();
    line.CloseMaster();  // the stand is dead before the first knife correction
    const TestRun run = RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning);
    EXPECT_LT(run.ticks, 20);
    ASSERT_EQ(host.stops.size(), 1u);
    EXPECT_NE(host.stops[0].find("The KNIFE axis did not move: 'mgs 64' could not be written"),
              std::string::npos)
        << host.stops[0];
    EXPECT_NE(host.stops[0].find("0 of 3 rows were recorded"), std::string::npos);
    EXPECT_EQ(doc.m_test.nRecordedSteps, 0);
}

// A slit so narrow that one knife step moves the brightness by 30 levels, three times the
// band's width: 110 with the knife at 0, 140 one step out.
TEST_F(TestStops, KnifeStepAcrossTheWholeBandSettlesWhereItCameNearest) {
    CLumetryDoc doc(host);
    UseSteps(doc, 3, 8);
    stand.levelsPerMm = 12000;
    doc.OnStartTest();
    const TestRun run = RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning) << "the regulation did not end";
    EXPECT_TRUE(doc.m_bResults);
    EXPECT_TRUE(host.stops.empty());
    // First position: out (140, too bright), in (110, too dark), and instead of a third
    // reversal back out to 140, nearer the target 127 than 110 was; that is recorded. At the
    // next positions the knife starts at 140: in, out, and it stays at 140.
    EXPECT_EQ(run.knifeMoves, (std::vector<double>{kKnifeStep, -kKnifeStep, kKnifeStep, -kKnifeStep,
                                                   kKnifeStep, -kKnifeStep, kKnifeStep}));
    EXPECT_EQ(run.recordTicks.size(), 3u);
    EXPECT_EQ(doc.m_test.nOffBandSteps, 3);
    EXPECT_NEAR(doc.m_pStage->m_dKnifePos, kKnifeStep, 1e-12);
    ASSERT_FALSE(host.messages.empty());
    const std::string& done = host.messages.back();
    EXPECT_EQ(done.rfind(kCompleted, 0), 0u) << done;
    EXPECT_NE(done.find("At 3 of the 3 ROC positions one knife step carried the brightness across "
                        "the whole band 122..132"),
              std::string::npos)
        << done;
}

TEST_F(TestStops, KnifeRegulationGivesUpAfterOneMillimetre) {
    CLumetryDoc doc(host);
    UseSteps(doc, 3, 8);
    stand.levelsPerMm = 0;  // the knife changes nothing: the mirror is not lit through it
    doc.OnStartTest();
    const TestRun run = RunTest(doc, stand, 6000);
    ASSERT_FALSE(doc.m_bTestRunning);
    EXPECT_EQ(run.knifeMoves.size(), static_cast<size_t>(kMaxKnifeSteps));
    EXPECT_NEAR(doc.m_pStage->m_dKnifePos, 1.0, 1e-9);
    ASSERT_EQ(host.stops.size(), 1u);
    EXPECT_EQ(host.stops[0],
              "Automatic Test stopped at ROC step 1 of 3: the brightness did not reach the band "
              "122..132 after 400 knife steps (1 mm of knife travel); it was last 110. Check the "
              "illumination, the mirror frame and the knife. 0 of 3 rows were recorded; they are "
              "kept.");
}

}  // namespace
