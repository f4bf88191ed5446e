// A pseudo-terminal pair standing in for the stepper controller's serial line: the code under
// test opens the slave's path as its port, the test reads what arrives on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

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
