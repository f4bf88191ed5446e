// Running part of a test in a child process: as an ordinary user, so that permissions apply
// (the tests run as root here and in CI, and root passes every permission check), and with a
// file size limit that makes writes fail as on a full disk.
//
// The body runs in a forked child, so GoogleTest's EXPECT_* inside it would report nothing to
// the parent: the body returns "" when every check held, otherwise what went wrong, and the
// parent checks that text (EXPECT_CHILD_PASSES). The child runs nothing else of the test
// program: it ends with _exit once the body returns, and is stopped after 30 s.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

// The ordinary user of the permission cases: nobody (65534) when the tests run as root,
// otherwise the user running them, who is ordinary already.
inline uid_t TestUserId() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
inline gid_t TestGroupId() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

// Hands a file or folder the test prepared to the test user (a link itself, not what it names).
// Nothing to do when the tests do not run as root.
inline bool GiveToTestUser(const std::string& path) {
    if (::geteuid() != 0) return true;
    return ::lchown(path.c_str(), TestUserId(), TestGroupId()) == 0;
}

// What a body returns when the machine cannot provide what it needs (a mount, a device): the
// test is skipped with the reason instead of failing.
inline std::string SkipChild(const std::string& why) { return "\x01skip:" + why; }

struct SChildOptions {
    bool bAsUser = false;            // run as TestUserId() with no supplementary groups
    long long nFileSizeLimit = -1;   // RLIMIT_FSIZE in bytes: writes beyond fail with EFBIG
    unsigned nTimeoutSeconds = 30;
};

struct SChildResult {
    std::string strSkipped;  // why the child could not run as asked: the test should skip
    std::string strFailure;  // what the body reported; empty when every check held
};

inline SChildResult RunInChild(const std::function<std::string()>& body, const SChildOptions& options) {
    SChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.strFailure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.strFailure = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        auto finish = [&](char kind, const std::string& text) {
            const std::string msg = kind + text;
            const char* p = msg.data();
            size_t left = msg.size();
            while (left > 0) {
                const ssize_t n = ::write(fds[1], p, left);
                if (n <= 0) break;
                p += n;
                left -= static_cast<size_t>(n);
            }
            ::_exit(0);
        };
        ::alarm(options.nTimeoutSeconds);
        if (options.nFileSizeLimit >= 0) {
            // Past the limit the kernel sends SIGXFSZ, which ends the process unless ignored;
            // ignored, the write fails with EFBIG as a full disk fails it with ENOSPC.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlim_t n = static_cast<rlim_t>(options.nFileSizeLimit);
            const struct rlimit limit = {n, n};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                finish('S', std::string("cannot limit the file size: ") + std::strerror(errno));
        }
        if (options.bAsUser && ::geteuid() == 0) {
            const uid_t uid = TestUserId();
            const gid_t gid = TestGroupId();
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                finish('S', std::string("cannot become user 65534: ") + std::strerror(errno));
            if (::geteuid() != uid || ::getegid() != gid)
                finish('S', "still privileged after dropping to user 65534");
        }
        try {
            const std::string report = body();
            const std::string tag = SkipChild("");
            if (report.compare(0, tag.size(), tag) == 0) finish('S', report.substr(tag.size()));
            finish('R', report);
        } catch (const std::exception& e) {
            finish('R', std::string("exception: ") + e.what());
        } catch (...) {
            finish('R', "unknown exception");
        }
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        result.strFailure = WTERMSIG(status) == SIGALRM
                                ? "the child did not finish within " +
                                      std::to_string(options.nTimeoutSeconds) + " s"
                                : std::string("the child died of signal ") + strsignal(WTERMSIG(status));
    } else if (text.empty()) {
        result.strFailure = "the child ended without a report";
    } else if (text[0] == 'S') {
        result.strSkipped = text.substr(1);
    } else {
        result.strFailure = text.substr(1);
    }
    return result;
}

inline SChildResult RunAsUser(const std::function<std::string()>& body) {
    SChildOptions options;
    options.bAsUser = true;
    return RunInChild(body, options);
}

inline SChildResult RunWithFileSizeLimit(long long bytes, const std::function<std::string()>& body) {
    SChildOptions options;
    options.nFileSizeLimit = bytes;
    return RunInChild(body, options);
}

// In a GoogleTest test: skips with the child's reason when it could not run as asked, and
// fails with the body's report otherwise.
#define EXPECT_CHILD_PASSES(childResult)                                         \
    do {                                                                         \
        const SChildResult zonalyzeChild_ = (childResult);                       \
        if (!zonalyzeChild_.strSkipped.empty()) GTEST_SKIP() << zonalyzeChild_.strSkipped; \
        EXPECT_EQ(zonalyzeChild_.strFailure, "");                                \
    } while (0)
