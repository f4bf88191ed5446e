// zonalyze-cli stage against a pseudo-terminal standing in for the stepper controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "stage/PtyPair.h"

namespace {

TEST(CliStage, AutomaticMovesPutTheDocumentsLinesOnTheWire) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CScratchDir dir;
    const CliResult r = RunCli(dir, {"stage", "--port", pty.Path(), "--roc-auto", "--move-roc",
                                     "0.05", "--knife-auto", "--move-knife", "-0.01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\nmgw 1280\r\nmgn 256\r\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "COM-Schnittstelle öffnen ...\nSchreiben 'mf gsa 0'\nSchreiben 'mgw 1280'\n"
              "Schreiben 'mgn 256'\nCOM-Schnittstelle schließen ...\n");
}

TEST(CliStage, ActionsRunInOrderAndManualMovesPrintPrompts) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CScratchDir dir;
    const CliResult r = RunCli(dir, {"stage", "--roc-steps-per-mm", "400", "--port", pty.Path(),
                                     "--set-roc", "10", "--roc-auto", "--move-roc", "0.05",
                                     "--roc-manual", "--move-roc", "-1", "--move-knife", "0.0025"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\nmgw 20\r\n");
    EXPECT_EQ(r.out,
              "Move ROC by -1.0000 (nearer to mirror) to Position 9.0500 !\n"
              "Move KNIFE by 0.0025 (brighter) to Position 0.0025 !\n");
}

TEST(CliStage, LineErrorsAndRefusedMovesExitOne) {
    CScratchDir dir;
    const CliResult missing =
        RunCli(dir, {"stage", "--port", "/dev/zonalyze-no-such-port", "--knife-auto"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Fehler 01 beim Öffnen von '/dev/zonalyze-no-such-port'"),
              std::string::npos)
        << missing.err;

    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const CliResult refused =
        RunCli(dir, {"stage", "--port", pty.Path(), "--roc-auto", "--move-roc", "1e9"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    EXPECT_EQ(refused.out.rfind("Cannot move ROC", 0), 0u) << refused.out;
}

TEST(CliStage, UsageErrorsExitTwoAndHelpExitsZero) {
    CScratchDir dir;
    const std::vector<std::vector<std::string>> bad = {
        {"stage"},
        {"stage", "--port", "/dev/null"},
        {"stage", "--frobnicate"},
        {"stage", "--move-roc"},
        {"stage", "--move-roc", "abc"},
        {"stage", "--move-knife", "nan"},
        {"stage", "--roc-steps-per-mm", "0", "--move-roc", "1"},
        {"stage", "--knife-steps-per-mm", "-5", "--move-knife", "1"},
        {"stage", "--roc-auto"},  // no port to drive it
        {"stage", "--port"},
    };
    for (const auto& args : bad) {
        const CliResult r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("zonalyze-cli stage:"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << args.back();
    }
    const CliResult help = RunCli(dir, {"stage", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: zonalyze-cli stage", 0), 0u) << help.out;
}

}  // namespace
