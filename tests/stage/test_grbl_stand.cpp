// The G-code stand driver against the virtual GRBL board on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/VirtualGrbl.h"
#include "stage/GrblMessages.h"
#include "stage/GrblStand.h"
#include "stage/StageController.h"

namespace {

// Polls a move until it is no longer under way (or 10 s, which no move here needs).
EAxisMotion WaitForMove(CStageAxisDriver& axis, std::string* error) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EAxisMotion m = EAxisMotion::Moving;
    while ((m = axis.PollMotion(error)) == EAxisMotion::Moving &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m;
}

struct GrblFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(board.IsOpen()) << board.Error();
        // Quick ramps: the tests time the moves, not GRBL's default 10 mm/s^2.
        board.SetSetting(120, 100);
        board.SetSetting(121, 100);
        stand = std::make_shared<CGrblStand>(board.SlavePath());
        stand->m_nReplyTimeoutMs = 400;
    }
    CVirtualGrbl board;
    std::shared_ptr<CGrblStand> stand;
    std::string error;
};

}  // namespace

TEST(GrblMessages, RepliesAreShownWithTheirMeaning) {
    struct Case {
        const char* line;
        const char* contains;
    } cases[] = {
        {"error:22", "error:22 (the feed rate has not been set)"},
        {"error:9", "locked out during an alarm"},
        {"ALARM:1", "ALARM:1 (hard limit triggered"},
        {"ALARM:2", "soft limit"},
        {"error:99", "error:99 (an error number this program does not know)"},
        {"ok", "ok"},
        {"error:", "error:"},       // no number: as it stands
        {"error:2x", "error:2x"},
    };
    for (const Case& c : cases)
        EXPECT_NE(GrblReplyInWords(c.line).find(c.contains), std::string::npos)
            << c.line << " -> " << GrblReplyInWords(c.line);
    EXPECT_EQ(GrblReplyInWords("error:2x"), "error:2x");
}

TEST(GrblStatus, ReportsGiveMachineAndWorkPositions) {
    std::array<double, 3> wco{};
    auto s = ParseGrblStatus("<Run|MPos:1.500,-2.250,0.000|FS:60,0|WCO:1.000,0.000,0.000>", wco);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->strState, "Run");
    EXPECT_DOUBLE_EQ(s->machine[0], 1.5);
    EXPECT_DOUBLE_EQ(s->work[0], 0.5);
    EXPECT_DOUBLE_EQ(s->work[1], -2.25);
    // $10=0 reports the work position; the offset seen before still holds.
    s = ParseGrblStatus("<Idle|WPos:2.000,0.000,0.000|FS:0,0>", wco);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->machine[0], 3.0);
    EXPECT_EQ(s->strState, "Idle");
    for (const char* bad : {"<Idle>", "Idle|MPos:0,0,0", "<Idle|MPos:1,2>", "<|MPos:0,0,0>"})
        EXPECT_FALSE(ParseGrblStatus(bad, wco)) << bad;
}

TEST_F(GrblFixture, AxesMoveByAbsoluteLinesAndReportDoneWhenIdleThere) {
    auto roc = stand->Axis('X', +1, 600);
    auto knife = stand->Axis('Y', -1, 600);  // the board's +Y is the stand's darker side
    ASSERT_TRUE(roc->Engage(&error)) << error;
    ASSERT_TRUE(knife->Engage(&error)) << error;
    EXPECT_EQ(stand->Settings().maxTravelMm[0], 200.0);
    EXPECT_FALSE(stand->Settings().bSoftLimits);

    auto moved = roc->StartMove(0.05, &error);
    ASSERT_TRUE(moved) << error;
    EXPECT_DOUBLE_EQ(*moved, 0.05);
    EXPECT_EQ(WaitForMove(*roc, &error), EAxisMotion::Idle) << error;
    EXPECT_NEAR(board.MachinePosition(0), 0.05, 1e-9);

    moved = roc->StartMove(-1.0, &error);  // absolute: the target is -0.95, not -1
    ASSERT_TRUE(moved) << error;
    EXPECT_EQ(WaitForMove(*roc, &error), EAxisMotion::Idle) << error;
    EXPECT_NEAR(board.MachinePosition(0), -0.95, 1e-9);

    moved = knife->StartMove(0.0025, &error);
    ASSERT_TRUE(moved) << error;
    EXPECT_DOUBLE_EQ(*moved, 0.0025);
    EXPECT_EQ(WaitForMove(*knife, &error), EAxisMotion::Idle) << error;
    EXPECT_NEAR(board.MachinePosition(1), -0.0025, 1e-9);
    EXPECT_EQ(board.MotionLines(), 3);

    // A move takes the time its feed gives it: 6 mm at 600 mm/min is 0.6 s (plus 0.1 s of
    // ramps), so the axis is still moving when first asked.
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(roc->StartMove(6.0, &error)) << error;
    EXPECT_EQ(roc->PollMotion(&error), EAxisMotion::Moving);
    EXPECT_EQ(WaitForMove(*roc, &error), EAxisMotion::Idle) << error;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GT(s, 0.55);
    EXPECT_LT(s, 3.0);
}

TEST_F(GrblFixture, TheStageControllerDrivesBothAxesThroughTheBoard) {
    CStageController stage("");
    stage.m_strRocName = "ROC";
    stage.m_strKnifeName = "KNIFE";
    stage.SetRocDriver(stand->Axis('X', +1, 1200));
    stage.SetKnifeDriver(stand->Axis('Y', +1, 1200));
    EXPECT_TRUE(stage.RocCanBeAutomatic());
    ASSERT_TRUE(stage.SetRocAutomatic(true)) << stage.LastError();
    ASSERT_TRUE(stage.SetKnifeAutomatic(true)) << stage.LastError();
    EXPECT_FALSE(stage.IsOpen());  // the stepper controller's line is not used
    ASSERT_TRUE(stage.MoveRoc(0.05));
    ASSERT_TRUE(stage.MoveKnife(-0.0025));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stage.PollMotion() == EAxisMotion::Moving && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stage.PollMotion(), EAxisMotion::Idle) << stage.LastError();
    EXPECT_DOUBLE_EQ(stage.m_dRocPos, 0.05);
    EXPECT_DOUBLE_EQ(stage.m_dKnifePos, -0.0025);
    EXPECT_NEAR(board.MachinePosition(0), 0.05, 1e-9);
    EXPECT_NEAR(board.MachinePosition(1), -0.0025, 1e-9);
    // The board is let go with the last axis.
    stage.SetRocAutomatic(false);
    EXPECT_TRUE(stand->Connected());
    stage.SetKnifeAutomatic(false);
    EXPECT_FALSE(stand->Connected());
}

TEST_F(GrblFixture, ABoardLockedInAlarmIsRefusedUntilUnlockedOrHomed) {
    CVirtualGrbl locked(/*homingLock=*/true);
    ASSERT_TRUE(locked.IsOpen());
    auto board2 = std::make_shared<CGrblStand>(locked.SlavePath());
    auto axis = board2->Axis('X', +1, 600);
    EXPECT_FALSE(axis->Engage(&error));
    EXPECT_NE(error.find("in alarm"), std::string::npos) << error;
    EXPECT_NE(error.find("$H"), std::string::npos) << error;

    ASSERT_TRUE(board2->Connect(&error)) << error;
    // G-code is locked out while in alarm: the refusal comes in words.
    EXPECT_FALSE(board2->Command("G90 G1 X1 F100", &error));
    EXPECT_NE(error.find("error:9 (G-code is locked out"), std::string::npos) << error;
    ASSERT_TRUE(board2->Home(&error)) << error;
    EXPECT_NEAR(locked.MachinePosition(0), -1.0, 1e-9);  // pulled off the switch by $27
    ASSERT_TRUE(axis->Engage(&error)) << error;
    EXPECT_TRUE(axis->StartMove(-0.5, &error)) << error;
    EXPECT_EQ(WaitForMove(*axis, &error), EAxisMotion::Idle) << error;

    // Once more locked, by a soft reset in the middle of a move: ALARM:3, then $X unlocks.
    ASSERT_TRUE(axis->StartMove(-20, &error)) << error;
    ASSERT_TRUE(board2->SoftReset(&error)) << error;
    EXPECT_EQ(locked.State(), "Alarm");
    EXPECT_NE(board2->LastAlarm().find("ALARM:3 (reset while in motion"), std::string::npos)
        << board2->LastAlarm();
    ASSERT_TRUE(board2->Unlock(&error)) << error;
    EXPECT_EQ(locked.State(), "Idle");
    axis->Release();
}

TEST_F(GrblFixture, MovesBeyondTheTravelAreRefusedBeforeTheyAreSent) {
    board.SetSetting(22, 1);
    board.SetSetting(20, 1);  // soft limits: machine space 0 .. -$130
    board.SetSetting(130, 10);
    auto axis = stand->Axis('X', -1, 600);  // the stand's + is the board's -
    ASSERT_TRUE(axis->Engage(&error)) << error;
    EXPECT_FALSE(axis->StartMove(-0.5, &error));  // to +0.5: past the home end
    EXPECT_NE(error.find("travel of 10.0000 mm"), std::string::npos) << error;
    EXPECT_FALSE(axis->StartMove(10.5, &error));  // to -10.5: past the far end
    EXPECT_EQ(board.MotionLines(), 0);
    ASSERT_TRUE(axis->StartMove(2, &error)) << error;
    EXPECT_EQ(WaitForMove(*axis, &error), EAxisMotion::Idle) << error;
    EXPECT_NEAR(board.MachinePosition(0), -2, 1e-9);
}

TEST_F(GrblFixture, AnAlarmInTheMiddleOfAMoveFailsTheAxisWithItsMeaning) {
    board.RaiseAlarmDuringMove(2, 1);
    auto axis = stand->Axis('X', +1, 300);
    ASSERT_TRUE(axis->Engage(&error)) << error;
    ASSERT_TRUE(axis->StartMove(0.5, &error)) << error;
    EXPECT_EQ(WaitForMove(*axis, &error), EAxisMotion::Idle) << error;
    ASSERT_TRUE(axis->StartMove(2.0, &error)) << error;
    EXPECT_EQ(WaitForMove(*axis, &error), EAxisMotion::Failed);
    EXPECT_NE(error.find("ALARM:1 (hard limit triggered"), std::string::npos) << error;
    // The axis stays failed: no further line goes out until it is engaged again, which the
    // alarm's lock refuses.
    EXPECT_FALSE(axis->StartMove(0.1, &error));
    EXPECT_EQ(board.MotionLines(), 2);
    EXPECT_FALSE(axis->Engage(&error));
    EXPECT_NE(error.find("in alarm"), std::string::npos) << error;
}

TEST_F(GrblFixture, ABoardThatStopsAnsweringFailsTheMoveWithinTheReplyTimeout) {
    board.GoSilentAfterMoves(1);
    auto axis = stand->Axis('X', +1, 600);
    ASSERT_TRUE(axis->Engage(&error)) << error;
    ASSERT_TRUE(axis->StartMove(0.1, &error)) << error;
    EXPECT_EQ(WaitForMove(*axis, &error), EAxisMotion::Idle) << error;
    const auto began = std::chrono::steady_clock::now();
    // The second line is never answered: its "ok" does not come.
    EXPECT_FALSE(axis->StartMove(0.1, &error));
    EXPECT_NE(error.find("within 400 ms"), std::string::npos) << error;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 2.0);
    // Nor a status query.
    std::string why;
    EXPECT_FALSE(stand->QueryStatus(&why));
    EXPECT_NE(why.find("did not answer a status query"), std::string::npos) << why;
}

TEST_F(GrblFixture, NoBoardOnTheLineIsAClearError) {
    CVirtualGrbl dead;
    dead.GoSilent();
    auto mute = std::make_shared<CGrblStand>(dead.SlavePath());
    mute->m_nConnectTimeoutMs = 600;
    EXPECT_FALSE(mute->Connect(&error));
    EXPECT_NE(error.find("no GRBL board answers"), std::string::npos) << error;
    EXPECT_FALSE(mute->IsOpen());  // the line is given back

    auto none = std::make_shared<CGrblStand>("/dev/null");
    EXPECT_FALSE(none->Connect(&error));
    EXPECT_NE(error.find("not a terminal"), std::string::npos) << error;
}
