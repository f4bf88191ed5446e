// zonalyze-cli stage against a pseudo-terminal standing in for the stepper controller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "AsUser.h"
#include "CliTestSupport.h"
#include "SpawnAsUser.h"
#include "stage/PtyPair.h"
#include "stage/SerialPort.h"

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
    const CliResult refused = RunCli(dir, {"stage", "--roc-steps-per-mm", "10000000", "--port",
                                           pty.Path(), "--roc-auto", "--move-roc", "1000"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    EXPECT_EQ(refused.out.rfind("Cannot move ROC", 0), 0u) << refused.out;
}

// A port path that names a file must leave the file as it was; a link to a terminal, as
// /dev/serial/by-id/... holds them, is a port like the terminal itself.
TEST(CliStage, PortThatIsNoTerminalIsRefusedAndLinksToOneWork) {
    CScratchDir dir;
    const std::string file = dir.File("mirror.lum");
    const std::vector<uint8_t> bytes = {'L', 'U', 'M', 0, 0x40, 0x9F, 0xFF, '\n', 'x', 'y'};
    ASSERT_TRUE(WriteBytes(file, bytes));
    const CliResult r = RunCli(dir, {"stage", "--port", file, "--roc-auto", "--move-roc", "0.05"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_NE(r.err.find("zonalyze-cli stage: The ROC axis cannot be driven: '" + file +
                         "' could not be opened: it is a regular file, not a serial device.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("mgw"), std::string::npos) << "the move after it is not run";

    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const std::string link = dir.File("usb-stepper-if00-port0");
    ASSERT_EQ(::symlink(pty.Path().c_str(), link.c_str()), 0);
    const CliResult linked =
        RunCli(dir, {"stage", "--port", link, "--knife-auto", "--move-knife", "0.0025"});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\nmgs 64\r\n");
}

// The controller's end of the line closes while the program runs. Its standard output is a
// pipe that is full already, so the manual prompt between the two automatic actions holds the
// program until the far end has gone: the ROC move is the first write after it.
TEST(CliStage, FarEndClosingEndsTheRunWithTheReason) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CScratchDir dir;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_GT(::fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    std::string filler;
    const char x = 'x';
    while (::write(out[1], &x, 1) == 1) filler += x;
    ::fcntl(out[1], F_SETFL, 0);  // the program's writes must wait, not fail

    const std::string errPath = dir.File("stderr");
    const std::vector<std::string> args = {ZONALYZE_CLI_PATH, "stage",       "--port",
                                           pty.Path(),        "--roc-auto",  "--move-knife",
                                           "0.0025",          "--move-roc",  "0.05",
                                           "--move-roc",      "-0.05"};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The program must not hold the far end open itself.
        ::close(pty.Master());
        ::close(out[0]);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out[1], 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    EXPECT_EQ(pty.ReadUntil("mf gsa 0\r\n"), "mf gsa 0\r\n");
    pty.CloseMaster();
    std::string printed;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) printed.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(printed, filler + "Move KNIFE by 0.0025 (brighter) to Position 0.0025 !\n");
    const std::string err = ReadText(errPath);
    EXPECT_NE(err.find("zonalyze-cli stage: The ROC axis did not move: 'mgw 1280' could not be "
                       "written to '" + pty.Path() + "': Input/output error.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("mge"), std::string::npos) << "the move after it is not run: " << err;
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
        // Numbers that are no real stand: not finite, or far beyond any test stand.
        {"stage", "--move-roc", "inf"},
        {"stage", "--move-roc", "1e308"},
        {"stage", "--move-knife", "-1000.5"},
        {"stage", "--set-roc", "-nan"},
        {"stage", "--set-roc", "1e9"},
        {"stage", "--roc-steps-per-mm", "inf", "--move-roc", "1"},
        {"stage", "--roc-steps-per-mm", "1e300", "--move-roc", "1"},
        {"stage", "--knife-steps-per-mm", "1e-300", "--move-knife", "1"},
        {"stage", "--knife-steps-per-mm", "0.5", "--move-knife", "1"},
    };
    for (const auto& args : bad) {
        const CliResult r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.rfind("zonalyze-cli stage:", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "") << args.back();
    }
    EXPECT_EQ(RunCli(dir, {"stage", "--move-roc", "1e308"}).err,
              "zonalyze-cli stage: --move-roc needs a distance in mm from -1000 to 1000 (see "
              "--help)\n");
    const CliResult help = RunCli(dir, {"stage", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: zonalyze-cli stage", 0), 0u) << help.out;
}

}  // namespace

namespace {

// zonalyze-cli stage run by the ordinary user, holding the line in exclusive mode: its first
// command waits for room on a line whose buffers the test filled, for 5 s. (The pair keeps its
// slave open meanwhile: the last close of a terminal drops what waits in its buffers.)
pid_t StartStalledStage(CPtyPair& pty, const CScratchDir& dir) {
    pty.Fill();
    const pid_t pid = SpawnProgram({ZONALYZE_CLI_PATH, "stage", "--port", pty.Path(), "--roc-auto"},
                                   dir.Path(), dir.File("stage.err"), true);
    for (int i = 0; i < 500 && pid > 0 && !pty.HeldExclusively(); ++i) ::usleep(10000);
    return pid;
}

std::string UsersClaim(const std::string& path) {
    SChildResult r = RunAsUser([&path]() -> std::string {
        CSerialPort port;
        const bool ok = port.Open(path, nullptr);
        const std::string why = port.LineError();
        port.Close();
        return ok ? "" : why;
    });
    return r.strSkipped.empty() ? r.strFailure : "skipped: " + r.strSkipped;
}

}  // namespace

// Ctrl+C, kill or a closed terminal while the stage holds the line: the line is restored (its
// exclusive mode cleared, its lock dropped) before the program ends, so the next one, an
// ordinary user's too, opens it. A SIGKILL cannot be caught: what it leaves is taken over by
// the next run as root, which says so.
TEST(CliStage, SignalsRestoreTheLineAndAKilledRunsModeIsTakenOver) {
    CScratchDir dir;
    ASSERT_TRUE(GiveToTestUser(dir.Path()));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        CPtyPair pty;
        ASSERT_TRUE(pty.Ok());
        ASSERT_EQ(::chmod(pty.Path().c_str(), 0666), 0);
        const pid_t pid = StartStalledStage(pty, dir);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(pty.HeldExclusively()) << ReadText(dir.File("stage.err"));
        ::kill(pid, sig);
        const int status = ReapProgram(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << ReadText(dir.File("stage.err"));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(pty.HeldExclusively());
        EXPECT_EQ(UsersClaim(pty.Path()), "");
    }

    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(::chmod(pty.Path().c_str(), 0666), 0);
    const pid_t pid = StartStalledStage(pty, dir);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(pty.HeldExclusively());
    ::kill(pid, SIGKILL);
    ReapProgram(pid);
    pty.CloseSlave();  // the far end alone keeps the terminal now
    ASSERT_TRUE(pty.HeldExclusively());
    if (::geteuid() != 0) GTEST_SKIP() << "taking the line over needs the superuser";
    EXPECT_NE(UsersClaim(pty.Path()).find("it was left in exclusive mode by a program that ended"),
              std::string::npos);
    pty.Drain();
    const CliResult r = RunCli(dir, {"stage", "--port", pty.Path(), "--roc-auto"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Schnittstelle '" + pty.Path() +
                         "' übernommen: ein beendetes Programm hatte sie exklusiv belegt\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(pty.ReadUntil("mf gsa 0\r\n"), "mf gsa 0\r\n");
    EXPECT_FALSE(pty.HeldExclusively());
    EXPECT_EQ(UsersClaim(pty.Path()), "");
}
