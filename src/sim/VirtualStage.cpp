#include "VirtualStage.h"

#include "PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// A controller line is a few bytes; anything longer without a line end is not one of ours.
constexpr size_t kMaxLine = 256;

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// "n" as a microstep count: decimal digits only, small enough to be a real move.
bool ParseCount(const std::string& s, long long* count) {
    if (s.empty() || s.size() > 12) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    *count = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

}  // namespace

CVirtualStage::CVirtualStage() {
    SPseudoTerminal pty = OpenRawPseudoTerminal();
    m_strError = pty.error;
    m_hMaster = pty.master;
    m_hSlave = pty.slave;
    m_strSlavePath = pty.path;
}

CVirtualStage::~CVirtualStage() {
    if (m_hSlave >= 0) close(m_hSlave);
    if (m_hMaster >= 0) close(m_hMaster);
}

int CVirtualStage::Poll() {
    if (m_hMaster < 0) return 0;
    if (m_nHangUpAfter > 0 && m_nPolls >= m_nHangUpAfter) {
        // A controller that dies takes the lines still in its buffer with it. With the master
        // gone the terminal hangs up, and the program's writes on the slave fail with EIO.
        close(m_hMaster);
        if (m_hSlave >= 0) close(m_hSlave);
        m_hMaster = -1;
        m_hSlave = -1;
        m_bHungUp = true;
        return 0;
    }
    ++m_nPolls;
    const int before = m_nInit + m_nRocMoves + m_nKnifeMoves;
    char buf[512];
    for (;;) {
        const ssize_t n = read(m_hMaster, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // nothing pending (EAGAIN), or no writer
        m_nBytes += n;
        for (ssize_t i = 0; i < n; ++i) {
            const char ch = buf[i];
            if (ch == '\r' || ch == '\n') {
                // CR LF ends a line; the empty piece between CR and LF is no line.
                if (m_bOverlong) {
                    ++m_nIgnored;
                    m_bOverlong = false;
                } else if (!Trim(m_pending).empty()) {
                    HandleLine(m_pending);
                }
                m_pending.clear();
            } else if (!m_bOverlong) {
                m_pending.push_back(ch);
                if (m_pending.size() > kMaxLine) {
                    m_bOverlong = true;
                    m_strLastLine = m_pending;
                    m_pending.clear();
                }
            }
        }
    }
    return m_nInit + m_nRocMoves + m_nKnifeMoves - before;
}

void CVirtualStage::HandleLine(const std::string& raw) {
    const std::string line = Trim(raw);
    m_strLastLine = line;
    if (line == "mf gsa 0") {
        ++m_nInit;
        return;
    }
    long long count = 0;
    if (line.size() > 4 && line[3] == ' ' && ParseCount(Trim(line.substr(4)), &count)) {
        const std::string verb = line.substr(0, 3);
        const double steps = static_cast<double>(count);
        if (verb == "mgw" || verb == "mge") {
            m_dRoc += (verb == "mgw" ? steps : -steps) / m_dRocStepsPerMm;
            ++m_nRocMoves;
            return;
        }
        if (verb == "mgs" || verb == "mgn") {
            m_dKnife += (verb == "mgs" ? steps : -steps) / m_dKnifeStepsPerMm;
            ++m_nKnifeMoves;
            return;
        }
    }
    ++m_nIgnored;
}
