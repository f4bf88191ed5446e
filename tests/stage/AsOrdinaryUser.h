// Runs a piece of a test in a child process as the user nobody, so that the kernel's
// permission and exclusive-open checks apply even though the suite runs as root.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// The text the child's function returned, or a text starting "child: " that says why the child
// could not run it (the caller's expectation then fails and shows it).
inline std::string RunAsOrdinaryUser(const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0) return "child: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "child: fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            out = "child: cannot drop privileges";
        else if (::geteuid() == 0)
            out = "child: still root";
        else
            out = fn();
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child: did not finish";
    return got;
}
