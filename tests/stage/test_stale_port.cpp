// A program killed while it held the line leaves the terminal in exclusive mode for as long as
// its far end stays open (here: the master side of a pseudo-terminal, as a controller's bridge
// or the virtual stand holds it). The next claim tells that stale mode from a live holder: a
// program that holds the lock is refused by name, the stale mode is taken over by the
// superuser and explained to an ordinary user, and the line is free again afterwards.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AsOrdinaryUser.h"
#include "AsUser.h"
#include "PtyPair.h"
#include "stage/SerialPort.h"

namespace {

// The line as a program of the ordinary user sees it: "ok" when it opens and takes a command,
// else why not.
std::string UsersClaim(const std::string& path) {
    return RunAsOrdinaryUser([&path] {
        CSerialPort port;
        const bool ok = port.Open(path, nullptr) && port.Send("mgw 7", false);
        const std::string why = port.LineError();
        port.Close();
        return ok ? std::string("ok") : why;
    });
}

// A program of the ordinary user that holds the line until it is killed.
pid_t StartHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(TestGroupId(), TestGroupId(), TestGroupId()) != 0 ||
                                 ::setresuid(TestUserId(), TestUserId(), TestUserId()) != 0))
            ::_exit(1);
        CSerialPort port;
        const char held = port.Open(path, nullptr) ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    const bool ok = ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
    if (!ok) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

}  // namespace

TEST(StalePort, AKilledHoldersModeIsTakenOverAndALiveHolderRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "taking the line over needs the superuser";
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    pty.CloseSlave();
    const std::string path = pty.Path();
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const std::string prefix = "'" + path + "' could not be opened: ";

    const pid_t holder = StartHolder(path);
    ASSERT_GT(holder, 0);
    const std::string live = prefix + "it is in use by another program (process " +
                             std::to_string(holder) + " holds its lock)";
    // A live holder: refused by name, for the user and the superuser alike, and left as it was.
    EXPECT_EQ(UsersClaim(path), live);
    CSerialPort root;
    EXPECT_FALSE(root.Open(path, nullptr));
    EXPECT_EQ(root.LineError(), live);
    EXPECT_TRUE(root.TakenOver().empty());
    root.Close();
    EXPECT_TRUE(pty.HeldExclusively());

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The kill left the mode set; no one holds the lock or has the terminal open.
    EXPECT_TRUE(pty.HeldExclusively());
    EXPECT_EQ(UsersClaim(path),
              prefix + "it was left in exclusive mode by a program that ended without releasing it "
                       "(no program holds its lock, and none that this user can see has it open); "
                       "only the superuser can take it over, or restart the program at its far "
                       "end, or reconnect the adapter");

    std::vector<std::string> texts;
    ASSERT_TRUE(root.Open(path, [&texts](const std::string& t, bool) { texts.push_back(t); }))
        << root.LineError();
    EXPECT_EQ(root.TakenOver(), "'" + path +
                                    "': it was left in exclusive mode by a program that ended "
                                    "without releasing it; this program took it over");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Schnittstelle '" + path +
                            "' übernommen: ein beendetes Programm hatte sie exklusiv belegt");
    EXPECT_TRUE(root.Send("mgw 1", false));
    EXPECT_EQ(pty.ReadUntil("mgw 1\r\n"), "mgw 1\r\n");
    root.Close();
    // Taken over, the mode is this program's to clear: the line is free for the next one.
    EXPECT_FALSE(pty.HeldExclusively());
    EXPECT_EQ(UsersClaim(path), "ok");
    EXPECT_EQ(pty.ReadUntil("mgw 7\r\n"), "mgw 7\r\n");
}
