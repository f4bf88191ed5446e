// Saves stopped midway by real signals to a child process, with its writes slowed so that the
// signal lands inside them: a file is old or new, never a mix, also when it has several hard
// links and is rewritten in place; a signal the program catches removes its temporary file;
// what a kill leaves is cleared by the next save into the folder, and a torn file is put back
// by the next start, the next save into its folder or the next load of it.
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AsUser.h"
#include "FileTestSupport.h"
#include "io/AtomicFile.h"
#include "io/RegularFile.h"
#include "io/SaveLeftovers.h"
#include "io/SignalCleanup.h"

namespace {

// Content that tells which save it came from at every byte.
std::string Pattern(char tag, size_t size) {
    std::string s(size, tag);
    for (size_t i = 0; i < size; i += 997) s[i] = '\n';
    return s;
}

void SlowWrite() { std::this_thread::sleep_for(std::chrono::microseconds(700)); }

// A child that saves `text` to path with slowed writes and the signal handler installed, and
// ends with _exit(0) when the save went through.
pid_t StartSlowSave(const std::string& path, const std::string& text) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        InstallSignalCleanup();
        SetAtomicFileWriteHookForTests(SlowWrite);
        std::string error;
        ::_exit(WriteFileAtomically(path, text.data(), text.size(), &error) ? 0 : 1);
    }
    return pid;
}

// Waits until a file whose name contains `part` appears in dir (true), or the child ends.
bool AwaitEntry(const std::string& dir, const std::string& part, pid_t child) {
    for (int i = 0; i < 20000; ++i) {
        for (const std::string& name : Entries(dir))
            if (name.find(part) != std::string::npos) return true;
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            // Gone already: put the status back for the caller's wait by saying so.
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

// Waits until the file at path holds `c` at its second byte (the first is a line end), true,
// or the child ends.
bool AwaitFirstByte(const std::string& path, char c, pid_t child) {
    for (int i = 0; i < 20000; ++i) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        char got = 0;
        const bool seen = fd >= 0 && ::pread(fd, &got, 1, 1) == 1 && got == c;
        if (fd >= 0) ::close(fd);
        if (seen) return true;
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

int Reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class InterruptedSave : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zonalyze-stop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        m_dir = m_root + "/work";
        m_state = m_root + "/state";
        ASSERT_EQ(::mkdir(m_dir.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(m_state.c_str(), 0700), 0);
        // The next start looks for its records here, not in the user's home.
        const char* old = std::getenv("XDG_STATE_HOME");
        m_strOldState = old ? old : "";
        m_bHadState = old != nullptr;
        ::setenv("XDG_STATE_HOME", m_state.c_str(), 1);
    }
    void TearDown() override {
        if (m_bHadState) ::setenv("XDG_STATE_HOME", m_strOldState.c_str(), 1);
        else ::unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(m_root);
    }
    std::string File(const std::string& name) const { return m_dir + "/" + name; }
    std::vector<std::string> Records() const {
        const std::string dir = m_state + "/zonalyze/saves";
        return std::filesystem::exists(dir) ? Entries(dir) : std::vector<std::string>{};
    }

    std::string m_root, m_dir, m_state, m_strOldState;
    bool m_bHadState = false;
};

// A 1.5 MB file with a second name, rewritten in place, killed at every point of the rewrite
// (SIGKILL and SIGTERM alike: neither may undo a half-written file in the handler, which could
// race the writing thread). Whatever the kill left, the file is put back whole: by the next
// start, by the next save into its folder, or by the next load of it.
TEST_F(InterruptedSave, KillsDuringARewriteInPlaceNeverLeaveAMix) {
    const std::string old = Pattern('o', 1000000), fresh = Pattern('n', 1500000);
    int torn = 0, kills = 0;
    for (int trial = 0; trial < 18; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Put(File("test.lum"), old);
        std::filesystem::remove(File("second-name.lum"));
        ASSERT_EQ(::link(File("test.lum").c_str(), File("second-name.lum").c_str()), 0);
        const pid_t child = StartSlowSave(File("test.lum"), fresh);
        ASSERT_GT(child, 0);
        // Once its first piece is written the rewrite takes some 16 ms more (23 pieces of
        // 64 KiB, 0.7 ms each).
        const bool started = AwaitFirstByte(File("test.lum"), 'n', child);
        std::this_thread::sleep_for(std::chrono::milliseconds(trial));
        ::kill(child, trial % 3 == 2 ? SIGTERM : SIGKILL);
        const int status = Reap(child);
        if (started && WIFSIGNALED(status)) ++kills;
        const std::string left = Slurp(File("test.lum"));
        if (left != old && left != fresh) ++torn;

        switch (trial % 3) {
        case 0: RecoverInterruptedSaves(); break;  // the next start
        case 1: {                                  // the next save into the folder
            std::string error;
            ASSERT_TRUE(WriteFileAtomically(File("other.txt"), "x", 1, &error)) << error;
            break;
        }
        default: {  // the next load
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(ReadRegularFile(File("second-name.lum"), 1 << 24, &bytes, &error)) << error;
            const std::string read(bytes.begin(), bytes.end());
            EXPECT_TRUE(read == old || read == fresh) << "read " << read.size() << " bytes";
        }
        }
        const std::string now = Slurp(File("test.lum"));
        EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes, a mix";
        EXPECT_EQ(Slurp(File("second-name.lum")), now) << "the names stay one file";
        std::filesystem::remove(File("other.txt"));
        EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"second-name.lum", "test.lum"}));
        EXPECT_TRUE(Records().empty());
    }
    // The kills did land inside the rewrites: on this machine 17 or 18 of them leave a torn file
    // to put back; a loaded one still sees a third of them do.
    EXPECT_GE(kills, 9);
    EXPECT_GE(torn, 6);
}

// A caught signal during a save removes its temporary file and leaves the old file whole; the
// program still dies of that signal.
TEST_F(InterruptedSave, CaughtSignalsRemoveTheTemporaryFile) {
    const std::string old = Pattern('o', 100000), fresh = Pattern('n', 3000000);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Put(File("report.txt"), old);
        const pid_t child = StartSlowSave(File("report.txt"), fresh);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(AwaitEntry(m_dir, ".tmp", child));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(child, sig);
        const int status = Reap(child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"report.txt"});
        EXPECT_EQ(Slurp(File("report.txt")), old);
    }
}

// What a SIGKILL leaves (it cannot be caught) goes with the next save into the folder; the
// leftovers of saves still running, of other programs and of other users stay.
TEST_F(InterruptedSave, TheNextSaveRemovesStaleTemporaryFilesOnly) {
    const std::string old = Pattern('o', 100000), fresh = Pattern('n', 3000000);
    Put(File("report.txt"), old);
    const pid_t killed = StartSlowSave(File("report.txt"), fresh);
    ASSERT_TRUE(AwaitEntry(m_dir, ".tmp", killed));
    ::kill(killed, SIGKILL);
    Reap(killed);
    ASSERT_EQ(Entries(m_dir).size(), 2u) << "the kill left its temporary file";

    // A process that is gone, and one that is still there.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    Reap(gone);
    const pid_t alive = ::fork();
    if (alive == 0) {
        ::pause();
        ::_exit(0);
    }
    auto leftover = [&](const std::string& base, pid_t pid, int n) {
        return SaveLeftoverName(base, pid, static_cast<unsigned>(n), "tmp");
    };
    const std::string stale = leftover("a.lum", gone, 0);
    const std::string running = leftover("a.lum", alive, 0);
    const std::string locked = leftover("b.lum", gone, 1);  // a save in another namespace
    const std::string others = leftover("c.lum", gone, 2);
    const std::string kept[] = {running, locked, others, ".d.lum.123-0.tmp", "e.zonalyze-1-0.tmp"};
    for (const std::string& name : {stale, running, locked, others, kept[3], kept[4]}) Put(File(name), "half");
    const int lock = ::open(File(locked).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const bool otherUser = ::geteuid() == 0;
    if (otherUser) {
        ASSERT_EQ(::chown(File(others).c_str(), 65534, 65534), 0);
    }

    std::string error;
    ASSERT_TRUE(WriteFileAtomically(File("z.txt"), "z", 1, &error)) << error;
    std::vector<std::string> expected = {"report.txt", "z.txt"};
    for (const std::string& name : kept)
        if (otherUser || name != others) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(m_dir), expected);
    EXPECT_EQ(Slurp(File("report.txt")), old);
    ::close(lock);
    ::kill(alive, SIGKILL);
    Reap(alive);
}

// As an ordinary user the backup goes beside the file and the record into the user's own state
// folder; a folder the user may not write takes no backup, and the rewrite still succeeds.
TEST_F(InterruptedSave, AnOrdinaryUsersRewriteInPlace) {
    Put(File("a.lum"), "old");
    ASSERT_EQ(::link(File("a.lum").c_str(), File("b.lum").c_str()), 0);
    ASSERT_EQ(::mkdir(File("locked").c_str(), 0755), 0);
    Put(File("locked/c.lum"), "old");
    ASSERT_EQ(::link(File("locked/c.lum").c_str(), File("locked/d.lum").c_str()), 0);
    for (const char* p : {"", "/a.lum", "/b.lum", "/locked/c.lum", "/locked/d.lum"})
        ASSERT_TRUE(GiveToTestUser(m_dir + p));
    ASSERT_TRUE(GiveToTestUser(m_root));
    ASSERT_TRUE(GiveToTestUser(m_state));
    ASSERT_EQ(::chmod(File("locked").c_str(), 0555), 0);
    ASSERT_TRUE(GiveToTestUser(File("locked")));
    const std::string dir = m_dir;
    EXPECT_CHILD_PASSES(RunAsUser([dir]() -> std::string {
        std::string error;
        if (!WriteFileAtomically(dir + "/a.lum", "new", 3, &error)) return error;
        if (!WriteFileAtomically(dir + "/locked/c.lum", "new", 3, &error)) return error;
        if (Slurp(dir + "/b.lum") != "new" || Slurp(dir + "/locked/d.lum") != "new")
            return "a second name kept the old content";
        return "";
    }));
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"a.lum", "b.lum", "locked"}));
    EXPECT_TRUE(Records().empty());
}

}  // namespace
