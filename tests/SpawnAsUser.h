// Starting one of the programs as a user would, in a child process that the test can signal:
// as the ordinary user of the permission cases (through setpriv when the tests run as root),
// with its standard error going to a file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "AsUser.h"

// Starts argv[0] with its arguments in folder cwd; -1 when no process could be made. With
// asUser and the tests running as root, the program runs as TestUserId() without groups.
inline pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& cwd,
                          const std::string& stderrPath, bool asUser) {
    std::vector<std::string> args;
    if (asUser && ::geteuid() == 0) {
        args = {"setpriv", "--reuid=" + std::to_string(TestUserId()),
                "--regid=" + std::to_string(TestGroupId()), "--clear-groups", "--"};
    }
    args.insert(args.end(), argv.begin(), argv.end());
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (err >= 0) ::dup2(err, 2);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
    }
    // Nothing of the test's own: a pseudo-terminal's far end held here would outlive the test's.
    ::close_range(3, ~0U, 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    // A child of the test starts in a session of its own: a terminal's signals reach only it.
    ::setsid();
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execvp(raw[0], raw.data());
    ::_exit(127);
}

// Waits for the child and returns its status as waitpid gives it.
inline int ReapProgram(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
