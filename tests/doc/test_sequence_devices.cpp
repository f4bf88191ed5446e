// The sequence with axes driven by devices that report when a move is done (a G-code board,
// an INDI focuser): it waits for them before the pause counts, and a device that fails stops
// the test with its rows kept. The stepper controller's axes keep the plain pause.
#include <gtest/gtest.h>

#include <memory>

#include "test_sequence_stand.h"

namespace {

// A device whose moves take a set number of polls, and that may fail at a set move.
class CScriptedAxis : public CStageAxisDriver {
public:
    int pollsPerMove = 3;
    int failAtMove = 0;  // 1-based; 0: never
    int moves = 0;
    int polls = 0;
    std::string Describe() const override { return "scripted axis"; }
    bool Engage(std::string*) override { return true; }
    void Release() override {}
    std::optional<double> StartMove(double mm, std::string*) override {
        ++moves;
        m_left = pollsPerMove;
        return mm;
    }
    EAxisMotion PollMotion(std::string* error) override {
        ++polls;
        if (failAtMove > 0 && moves >= failAtMove) {
            *error = "ALARM:1 (hard limit triggered)";
            return EAxisMotion::Failed;
        }
        if (m_left > 0) {
            --m_left;
            return EAxisMotion::Moving;
        }
        return EAxisMotion::Idle;
    }

private:
    int m_left = 0;
};

struct DeviceSequence : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        host.rocAnswers.push_back(1500.0);
    }
    CInScratchDir dir;
    CScriptedHost host;
    CModelStand stand;
};

}  // namespace

TEST_F(DeviceSequence, ATestWaitsForEachMoveBeforeThePauseCounts) {
    // The same test twice: the axes moved without completion reports (by hand), then by
    // devices that need three polls a move.
    auto runOnce = [&](std::shared_ptr<CScriptedAxis> roc, std::shared_ptr<CScriptedAxis> knife) {
        CScriptedHost h;
        h.rocAnswers.push_back(1500.0);
        CLumetryDoc doc(h);
        CModelStand::LocateMirror(doc);
        doc.m_nRocSteps = 3;
        doc.AllocateZoneArrays(false);
        if (roc) {
            doc.m_pStage->SetRocDriver(roc);
            doc.m_pStage->SetKnifeDriver(knife);
            EXPECT_TRUE(doc.m_pStage->SetRocAutomatic(true));
            EXPECT_TRUE(doc.m_pStage->SetKnifeAutomatic(true));
        }
        doc.OnStartTest();
        const TestRun run = RunTest(doc, stand);
        EXPECT_FALSE(doc.m_bTestRunning);
        EXPECT_EQ(h.messages.back().rfind("Automatic Test completed", 0), 0u) << h.messages.back();
        return run;
    };
    const TestRun byHand = runOnce(nullptr, nullptr);
    auto roc = std::make_shared<CScriptedAxis>();
    auto knife = std::make_shared<CScriptedAxis>();
    const TestRun devices = runOnce(roc, knife);
    ASSERT_EQ(byHand.rocTicks.size(), 2u);
    ASSERT_EQ(devices.rocTicks.size(), 2u);
    ASSERT_EQ(devices.recordTicks.size(), 3u);
    // From the ROC move to the next record: the pause, sampling and pause of the test as it is,
    // plus the ticks the device reported itself moving.
    EXPECT_EQ(devices.recordTicks[2] - devices.rocTicks[1],
              byHand.recordTicks[2] - byHand.rocTicks[1] + roc->pollsPerMove);
    EXPECT_EQ(roc->moves, 2);
    EXPECT_EQ(knife->moves, static_cast<int>(devices.knifeTicks.size()));
    // The knife regulates as it does by hand: the waiting changes no brightness.
    ASSERT_EQ(devices.knifeTicks.size(), byHand.knifeTicks.size());
}

TEST_F(DeviceSequence, ADeviceThatFailsStopsTheTestAndKeepsItsRows) {
    CLumetryDoc doc(host);
    CModelStand::LocateMirror(doc);
    doc.m_nRocSteps = 5;
    doc.AllocateZoneArrays(false);
    auto roc = std::make_shared<CScriptedAxis>();
    roc->failAtMove = 2;
    doc.m_pStage->m_strRocName = "ROC";
    doc.m_pStage->SetRocDriver(roc);
    ASSERT_TRUE(doc.m_pStage->SetRocAutomatic(true));
    doc.OnStartTest();
    RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning);
    EXPECT_FALSE(doc.m_bResults);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().find(
                  "Automatic Test stopped: The ROC axis stopped: ALARM:1 (hard limit triggered) "
                  "2 of 5 rows were recorded; they are kept."),
              std::string::npos)
        << host.messages.back();
    EXPECT_EQ(doc.m_test.nRecordedSteps, 2);
}

#include "doc/CommandTable.h"
#include "doc/DocProgress.h"

// The menus and the status bar with devices on the axes: Automatic is offered without a serial
// port, and the stand names its devices.
TEST_F(DeviceSequence, MenusAndStatusNameTheDevices) {
    CLumetryDoc doc(host);  // no serial port
    const CommandContext ctx{doc, false, true};
    EXPECT_FALSE(QueryCommand(kCmdRocAutomatic, ctx).enabled);
    auto board = std::make_shared<CScriptedAxis>();
    doc.m_pStage->SetRocDriver(board);
    EXPECT_TRUE(QueryCommand(kCmdRocAutomatic, ctx).enabled);
    EXPECT_FALSE(QueryCommand(kCmdKnifeAutomatic, ctx).enabled);
    EXPECT_EQ(StandStatus(*doc.m_pStage).text, "Stand: ROC: scripted axis (manual); knife: by hand");
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdRocAutomatic));
    doc.m_pStage->SetKnifeDriver(board);
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdKnifeAutomatic));
    const SStandStatus s = StandStatus(*doc.m_pStage);
    EXPECT_EQ(s.text, "Stand: scripted axis");
    EXPECT_EQ(s.detail, "ROC and knife automatic");
    EXPECT_TRUE(s.bOk);
}
