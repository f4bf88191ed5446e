// A real indiserver with the drivers a test names, on a free port of the loopback, started
// and stopped by the test itself (so CI needs nothing running beforehand).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class CIndiServer {
public:
    explicit CIndiServer(const std::vector<std::string>& drivers) {
        m_nPort = FreePort();
        if (m_nPort == 0) {
            m_strError = "no free port";
            return;
        }
        // Each server's local socket (an abstract one) by its port: two tests running at once
        // would otherwise both claim /tmp/indiserver.
        std::vector<std::string> args = {"indiserver", "-p", std::to_string(m_nPort), "-u",
                                         "/tmp/zonalyze-test-indiserver-" + std::to_string(m_nPort)};
        args.insert(args.end(), drivers.begin(), drivers.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // A process group of its own: the drivers it starts are stopped with it.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc = posix_spawnp(&m_pid, "indiserver", &fa, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            m_pid = -1;
            m_strError = "indiserver could not be started (is indi-bin installed?)";
            return;
        }
        // The server is up when its port takes a connection; it needs well under a second.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Accepts()) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_strError = "indiserver exited at once";
                return;
            }
            if (std::chrono::steady_clock::now() > until) {
                m_strError = "indiserver did not listen on port " + std::to_string(m_nPort);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CIndiServer() { Stop(SIGTERM); }
    CIndiServer(const CIndiServer&) = delete;
    CIndiServer& operator=(const CIndiServer&) = delete;

    bool Ok() const { return m_pid > 0 && m_strError.empty(); }
    const std::string& Error() const { return m_strError; }
    unsigned Port() const { return m_nPort; }

    // Ends the server and its drivers (SIGKILL for a server that dies without a word).
    void Stop(int signal) {
        if (m_pid <= 0) return;
        ::kill(-m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    static unsigned FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return 0;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        unsigned port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }
    bool Accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(m_nPort));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    pid_t m_pid = -1;
    unsigned m_nPort = 0;
    std::string m_strError;
};
