// A pseudo-terminal pair standing in for the stepper controller's serial line: the code under
// test opens the slave's path as its port, the test reads what arrives on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <string>

class CPtyPair {
public:
    CPtyPair() {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) return;
        const char* name = ::ttyname(m_slave);
        if (name) m_path = name;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~CPtyPair() {
        CloseMaster();
        if (m_slave >= 0) ::close(m_slave);
    }
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    int Slave() const { return m_slave; }
    int Master() const { return m_master; }

    // Everything the code under test has written so far. The slave side is held open here, so
    // the terminal outlives the code's own open and close; a marker byte written behind the
    // code's bytes on the same terminal tells where they end, without waiting on a clock.
    std::string Take() {
        const char marker = kMarker;
        if (::write(m_slave, &marker, 1) != 1) return "<marker not written>";
        std::string got;
        for (;;) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return got + "<no marker>";
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == kMarker) return got;
                got += buf[i];
            }
        }
    }

    // A controller that has stopped reading: fills the terminal's buffers, through a descriptor
    // of its own that is closed again, until no room appears for 200 ms (the kernel moves
    // bytes on to the master side a little later, which frees room behind them).
    void Fill() {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return;
        // Raw, as the line is once the code has opened it: with output processing on, the
        // terminal counts its room differently, and a raw line would still find some.
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        const std::string block(4096, 'x');
        for (;;) {
            // Large writes first, then single bytes: a large one may find no room where a
            // short command line would still fit.
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            while (::write(fd, block.data(), 1) > 0) {
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 200) <= 0) break;
        }
        ::close(fd);
    }

    // Reads and drops everything pending until the master side stays quiet for 200 ms.
    void Drain() {
        for (;;) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) return;
            char buf[4096];
            if (::read(m_master, buf, sizeof buf) <= 0) return;
        }
    }

    // Reads what the code under test writes until it ends in `end`, for code running in
    // another process, where no marker can be placed behind its bytes. Gives up after 5 s.
    std::string ReadUntil(const std::string& end) {
        std::string got;
        while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end)) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return got + "<timed out>";
            char c;
            if (::read(m_master, &c, 1) == 1) got += c;
        }
        return got;
    }

    // Lets go of this side's own descriptor of the slave, so that only the code under test has
    // it open: what a program killed while it held the line leaves behind is then the
    // terminal's alone. Take() needs the slave and is not used after this.
    void CloseSlave() {
        if (m_slave >= 0) ::close(m_slave);
        m_slave = -1;
    }

    // Whether some program holds the slave in exclusive mode: an ordinary user's open is refused
    // with EBUSY, the superuser's finds the flag set.
    bool HeldExclusively() const {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno == EBUSY;
        int flag = 0;
        const bool held = ::ioctl(fd, TIOCGEXCL, &flag) == 0 && flag != 0;
        ::close(fd);
        return held;
    }

    // Takes the controller's far end away: every later write on the slave fails with EIO.
    void CloseMaster() {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }

private:
    static constexpr char kMarker = '\x01';  // SOH: never part of a command line
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};
