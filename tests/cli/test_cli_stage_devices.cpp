// zonalyze-cli stage with a G-code board (the virtual GRBL board on a pseudo-terminal) and an
// INDI focuser (the simulator behind a real indiserver) as the stand's axes.
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "IndiServer.h"
#include "sim/VirtualGrbl.h"

// Runs the built zonalyze-cli through RunCli against devices that are simulated but reached over
// real connections: a virtual GRBL board on its pseudo-terminal path and an INDI focuser on a
// local server port. The board object lives in the test process, so its machine position can be
// read after the command has ended. Exit status 1 stands for a device that cannot be used, 2 for
// arguments that are refused. The last test lets the simulate command use its own grbl stand
// instead.
TEST(CliStageDevices, AGrblBoardMovesToTheTargetsAndWaitsForThem) {
    CVirtualGrbl board;
    ASSERT_TRUE(board.IsOpen()) << board.Error();
    CScratchDir dir;
    // The moves are relative and run in the order given: ROC goes 0 + 0.5 = 0.5, then 0.5 - 0.2 =
    // 0.3.
    const CliResult r =
        RunCli(dir, {"stage", "--grbl", "--port", board.SlavePath(), "--knife-axis", "-Y",
                     "--feed", "600", "--roc-auto", "--knife-auto", "--move-roc", "0.5",
                     "--move-knife", "0.0025", "--move-roc", "-0.2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each move was waited for: the board stands at the last targets when the command ends.
    EXPECT_NEAR(board.MachinePosition(0), 0.3, 1e-9);
    // The knife axis is given as -Y, so a knife move of +0.0025 ends at -0.0025 in the board's own
    // Y.
    EXPECT_NEAR(board.MachinePosition(1), -0.0025, 1e-9);
    // G90 means absolute coordinates: the line written carries the target position, not the step,
    // together with the feed from --feed.
    EXPECT_NE(r.err.find("Schreiben 'G90 G1 X0.5000 F600.0'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Schreiben 'G90 G1 Y-0.0025 F600.0'"), std::string::npos) << r.err;
}

TEST(CliStageDevices, ALockedBoardIsRefusedInWordsUntilUnlocked) {
    CVirtualGrbl board(/*homingLock=*/true);
    ASSERT_TRUE(board.IsOpen()) << board.Error();
    CScratchDir dir;
    CliResult r = RunCli(dir, {"stage", "--grbl", "--port", board.SlavePath(), "--roc-auto",
                               "--move-roc", "0.1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zonalyze-cli stage: The ROC axis cannot be driven: the G-code board on " +
                         board.SlavePath() + " is in alarm and locked"),
              std::string::npos)
        << r.err;
    // The refused move must not have shifted the board: a start at 0 is what makes -0.1 the final
    // position here.
    r = RunCli(dir, {"stage", "--grbl", "--port", board.SlavePath(), "--unlock", "--roc-auto",
                     "--move-roc", "-0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(board.MachinePosition(0), -0.1, 1e-9);
    r = RunCli(dir, {"stage", "--port", board.SlavePath(), "--home"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("need --grbl"), std::string::npos) << r.err;
    r = RunCli(dir, {"stage", "--grbl", "--roc-axis", "W", "--port", board.SlavePath(),
                     "--roc-auto"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--roc-axis needs X, Y or Z"), std::string::npos) << r.err;
}

TEST(CliStageDevices, AnIndiFocuserIsTheRocAxis) {
    CIndiServer server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Ok()) << server.Error();
    CScratchDir dir;
    const std::string focuser = "Focuser Simulator@127.0.0.1:" + std::to_string(server.Port());
    CliResult r = RunCli(dir, {"stage", "--roc-focuser", focuser, "--roc-steps-per-mm", "1000",
                               "--roc-auto", "--move-roc", "0.25", "--move-roc", "-0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The server is still running here, so status 2 comes from the missing scale and not from the
    // connection.
    r = RunCli(dir, {"stage", "--roc-focuser", focuser, "--roc-auto", "--move-roc", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("needs --roc-steps-per-mm"), std::string::npos) << r.err;
    // With the server gone, arguments of the kind accepted above now fail with status 1.
    server.Stop(SIGTERM);
    r = RunCli(dir, {"stage", "--roc-focuser", focuser, "--roc-steps-per-mm", "1000",
                     "--roc-auto", "--move-roc", "0.25"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no INDI server answers at 127.0.0.1:"), std::string::npos) << r.err;
}

TEST(CliStageDevices, SimulateRunsAWholeTestOnTheVirtualGrblBoard) {
    CScratchDir dir;
    const CliResult r = RunCli(dir, {"simulate", "--stand", "grbl", "--steps", "12", "--zones",
                                     "4", "--cover-nulls", "--camera", "320x240"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("precise-max-error"), std::string::npos) << r.out;
    // --hang-up-after is refused with the grbl stand, and the error says which stand it belongs
    // to.
    const CliResult bad = RunCli(dir, {"simulate", "--stand", "grbl", "--hang-up-after", "3"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("stepper stand only"), std::string::npos) << bad.err;
    EXPECT_EQ(RunCli(dir, {"simulate", "--stand", "lathe"}).status, 2);
}
