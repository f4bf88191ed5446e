/*
 * Runs a GRBL board over a serial line as an exchange of requests and replies. Connect opens the
 * port, raises its speed, repeats a status query until a report comes back and then reads the
 * settings. Command sends one line and reads until the board gives its verdict. Both read through
 * ReadLine, which cuts the bytes gathered in m_pending into lines and has NoteLine record alarms
 * and restarts before the caller sees them. Acquire and Unacquire count the users, and the last
 * one to leave closes the line. Nothing here takes a lock, so calls from several threads must be
 * kept apart by the caller.
 */
#include "GrblStand.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "GrblAxis.h"
#include "GrblMessages.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll reads a negative timeout as "wait for ever". A rest below one
// millisecond also counts as 0, that is, as expired.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// "1.000,-2.500,0.000" into three numbers.
bool ParseTriple(const std::string& s, std::array<double, 3>& out) {
    // from_chars ignores the locale and skips no blanks, so each number must start right behind
    // the comma. "1.0,2.0" fails at i = 1, where a second comma is due. On false, out may be
    // partly filled.
    const char* p = s.data();
    const char* end = s.data() + s.size();
    for (int i = 0; i < 3; ++i) {
        const auto r = std::from_chars(p, end, out[static_cast<size_t>(i)]);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        if (i < 2) {
            if (p == end || *p != ',') return false;
            ++p;
        }
    }
    // A board with more axes (GRBL forks with A, B) reports more; the first three are ours.
    return p == end || *p == ',';
}

// 2000 gives "2 s", 2500 gives "2500 ms".
std::string Millis(int ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace

// Splits the text between the angle brackets at the bars. The first field is the state, and fields
// with an unknown prefix, such as "FS:", are passed over. A malformed triple rejects the whole
// report.
std::optional<SGrblStatus> ParseGrblStatus(const std::string& line, std::array<double, 3>& wco) {
    if (line.size() < 3 || line.front() != '<' || line.back() != '>') return std::nullopt;
    const std::string body = line.substr(1, line.size() - 2);
    SGrblStatus status;
    std::optional<std::array<double, 3>> mpos, wpos;
    size_t start = 0;
    bool first = true;
    // With <= the loop also visits an empty field behind a trailing bar, which matches no prefix.
    // After the last field start is body.size() + 1, which ends the loop.
    while (start <= body.size()) {
        size_t bar = body.find('|', start);
        if (bar == std::string::npos) bar = body.size();
        const std::string field = body.substr(start, bar - start);
        if (first) {
            status.strState = field;
            first = false;
        } else if (field.rfind("MPos:", 0) == 0) {
            std::array<double, 3> v{};
            if (!ParseTriple(field.substr(5), v)) return std::nullopt;
            mpos = v;
        } else if (field.rfind("WPos:", 0) == 0) {
            std::array<double, 3> v{};
            if (!ParseTriple(field.substr(5), v)) return std::nullopt;
            wpos = v;
        } else if (field.rfind("WCO:", 0) == 0) {
            std::array<double, 3> v{};
            if (!ParseTriple(field.substr(4), v)) return std::nullopt;
            wco = v;
        }
        start = bar + 1;
    }
    // Positions are worked out only after the loop, because WCO may follow MPos in the same report
    // and must already count for it.
    if (status.strState.empty() || (!mpos && !wpos)) return std::nullopt;
    // $10 chooses which of the two the board reports; the other is the work offset away.
    for (size_t i = 0; i < 3; ++i) {
        // With MPos 10 and an offset of 2 the work position is 8; with WPos 8 and the same offset
        // the machine position is 10.
        status.machine[i] = mpos ? (*mpos)[i] : (*wpos)[i] + wco[i];
        status.work[i] = wpos ? (*wpos)[i] : (*mpos)[i] - wco[i];
    }
    return status;
}

CGrblStand::CGrblStand(std::string port) : m_strPort(std::move(port)) {}

// Closing here lets the status sink hear of it, as the base destructor releases the device
// silently. The sink must therefore still be usable when the last owner lets go of a connected
// stand.
CGrblStand::~CGrblStand() { Disconnect(); }

int CGrblStand::AxisIndex(char letter) {
    switch (letter) {
    case 'X': case 'x': return 0;
    case 'Y': case 'y': return 1;
    case 'Z': case 'z': return 2;
    default: return -1;
    }
}

// The stand must already be owned by a shared_ptr; otherwise shared_from_this throws.
std::shared_ptr<CStageAxisDriver> CGrblStand::Axis(char letter, double sign,
                                                   double feedMmPerMin) {
    return std::make_shared<CGrblAxis>(shared_from_this(), letter, sign, feedMmPerMin);
}

// One deadline covers the whole buffer, however many partial writes it takes. After a false, part
// of the bytes may already have gone out.
bool CGrblStand::WriteBytes(const std::string& bytes, std::string* error) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_nWriteTimeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_hPort, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = "writing to '" + m_strPort + "' failed: " + std::strerror(errno);
            return false;
        }
        pollfd p{m_hPort, POLLOUT, 0};
        // An interrupted poll with time left just goes round again. A line that hung up makes poll
        // return at once, and the next write reports the reason.
        if (::poll(&p, 1, MsLeft(deadline)) <= 0 && MsLeft(deadline) == 0) {
            *error = "the line to '" + m_strPort + "' stalled for " + Millis(m_nWriteTimeoutMs);
            return false;
        }
    }
    return true;
}

// SoftReset recognises a restart by the change in m_nResets, and Command quotes m_strAlarm in its
// error text.
void CGrblStand::NoteLine(const std::string& line) {
    if (line.rfind("ALARM:", 0) == 0) m_strAlarm = GrblReplyInWords(line);
    // The welcome line: the board was reset (by us, by its button, by a brown-out).
    if (line.rfind("Grbl ", 0) == 0) ++m_nResets;
}

std::optional<std::string> CGrblStand::ReadLine(int timeoutMs, std::string* error) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Lines already received are served first, without touching the port, since one read can
        // bring several lines. This works even with a timeout of 0.
        const size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            while (!line.empty() && line.front() == '\r') line.erase(0, 1);
            if (line.empty()) continue;  // the board's lines start with CR LF after a reset
            NoteLine(line);
            return line;
        }
        if (m_hPort < 0) {
            *error = "the line to '" + m_strPort + "' is not open";
            return std::nullopt;
        }
        char buf[512];
        const ssize_t n = ::read(m_hPort, buf, sizeof buf);
        if (n > 0) {
            m_pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = "reading from '" + m_strPort + "' failed: " + std::strerror(errno);
            return std::nullopt;
        }
        // A read of 0 bytes also ends up here: with VMIN and VTIME at 0 it means that nothing has
        // arrived yet, not the end of the line. The deadline is checked only after a read, so
        // waiting input is still fetched at timeout 0.
        const int left = MsLeft(deadline);
        if (left == 0) break;
        pollfd p{m_hPort, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR) {
            *error = std::string("waiting for the board failed: ") + std::strerror(errno);
            return std::nullopt;
        }
        // A hang-up counts only when no input is left to read, so the board's last words are not
        // lost.
        if (r > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
            *error = "the line to '" + m_strPort + "' hung up";
            return std::nullopt;
        }
    }
    *error = "the board on '" + m_strPort + "' did not answer within " + Millis(timeoutMs);
    return std::nullopt;
}

bool CGrblStand::Command(const std::string& line, std::string* error,
                         std::vector<std::string>* replies, int timeoutMs) {
    // An open port is enough, because Connect reads the settings through here before it has
    // finished.
    if (!m_bConnected && m_hPort < 0) {
        *error = "the board on '" + m_strPort + "' is not connected";
        return false;
    }
    ReportStatus(0, "Schreiben '" + line + "'", false);
    if (!WriteBytes(line + "\n", error)) return false;
    const int wait = timeoutMs >= 0 ? timeoutMs : m_nReplyTimeoutMs;
    // The deadline spans all replies together; a board that keeps sending other lines does not
    // extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait);
    for (;;) {
        std::string readError;
        const auto reply = ReadLine(MsLeft(deadline), &readError);
        if (!reply) {
            // Recognises ReadLine's timeout by its wording, to name the command and the full wait
            // instead of the remaining milliseconds. The two texts must be changed together;
            // QueryStatus relies on the same words.
            if (readError.find("did not answer") != std::string::npos)
                *error = "the board on '" + m_strPort + "' did not answer '" + line +
                         "' within " + Millis(wait);
            else
                *error = readError;
            return false;
        }
        if (*reply == "ok") return true;
        if (reply->rfind("error:", 0) == 0) {
            *error = "the board refused '" + line + "': " + GrblReplyInWords(*reply);
            return false;
        }
        // ReadLine has already passed this line to NoteLine, so m_strAlarm holds its meaning.
        if (reply->rfind("ALARM:", 0) == 0) {
            *error = "the board raised " + m_strAlarm;
            return false;
        }
        if (replies) replies->push_back(*reply);
    }
}

std::optional<SGrblStatus> CGrblStand::QueryStatus(std::string* error) {
    // "?" is a real-time character that GRBL picks out of the stream without a line end, and it
    // earns no "ok".
    if (!WriteBytes("?", error)) return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_nReplyTimeoutMs);
    for (;;) {
        std::string readError;
        const auto line = ReadLine(MsLeft(deadline), &readError);
        if (!line) {
            *error = "the board on '" + m_strPort + "' did not answer a status query within " +
                     Millis(m_nReplyTimeoutMs);
            if (readError.find("did not answer") == std::string::npos) *error = readError;
            return std::nullopt;
        }
        // Updates m_wco too when the report carries an offset, so later reports without one still
        // convert correctly.
        if (auto s = ParseGrblStatus(*line, m_wco)) {
            m_lastStatus = *s;
            return s;
        }
        // Anything else (an "ok" of an earlier line, a message) is noted and passed over.
    }
}

bool CGrblStand::ReadSettings(std::string* error) {
    std::vector<std::string> lines;
    if (!Command("$$", error, &lines)) return false;
    // Reset only after the board has answered, so a failed query keeps the old settings. Axis
    // values the board did not list stay empty rather than 0.
    m_settings = SGrblSettings();
    for (const std::string& l : lines) {
        // "$130=200.000"
        if (l.size() < 4 || l[0] != '$') continue;
        const size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        int key = 0;
        if (std::from_chars(l.data() + 1, l.data() + eq, key).ec != std::errc()) continue;
        double value = 0;
        if (std::from_chars(l.data() + eq + 1, l.data() + l.size(), value).ec != std::errc())
            continue;
        if (key == 20) m_settings.bSoftLimits = value != 0;
        if (key == 22) m_settings.bHoming = value != 0;
        // The offset from 100 is the axis index: "$101=250.000" sets stepsPerMm[1], for Y.
        if (key >= 100 && key <= 102) m_settings.stepsPerMm[static_cast<size_t>(key - 100)] = value;
        if (key >= 130 && key <= 132) m_settings.maxTravelMm[static_cast<size_t>(key - 130)] = value;
    }
    return true;
}

bool CGrblStand::Connect(std::string* error) {
    if (m_bConnected) return true;
    if (m_strPort.empty()) {
        *error = "no serial port is chosen for the G-code board";
        return false;
    }
    if (!Open(m_strPort, m_pStatusWnd)) {
        *error = LineError();
        // Close clears the line's error text, so it has to be copied first.
        Close();
        return false;
    }
    // GRBL talks at 115200 baud; the line was opened at the stepper controller's 38400.
    termios tio{};
    if (tcgetattr(m_hPort, &tio) != 0 || cfsetispeed(&tio, B115200) != 0 ||
        cfsetospeed(&tio, B115200) != 0 || tcsetattr(m_hPort, TCSANOW, &tio) != 0) {
        *error = "'" + m_strPort + "' does not take 115200 baud: " + std::strerror(errno);
        Close();
        return false;
    }
    // Leftovers of an earlier connection would otherwise pass for answers or positions of this
    // one.
    m_pending.clear();
    m_strAlarm.clear();
    m_lastStatus.reset();
    m_wco = {};
    // What the board said before we listened is stale.
    (void)tcflush(m_hPort, TCIFLUSH);
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_nConnectTimeoutMs);
    std::optional<SGrblStatus> status;
    std::string why;
    const int saved = m_nReplyTimeoutMs;
    // Short waits make the loop repeat "?" while the board boots: 4000 ms allow about eight tries
    // of 500 ms. The last try may overrun the deadline a little. The caller's timeout is restored
    // before the settings are read.
    m_nReplyTimeoutMs = std::min(saved, 500);
    while (!status && MsLeft(deadline) > 0) status = QueryStatus(&why);
    m_nReplyTimeoutMs = saved;
    if (!status) {
        *error = "no GRBL board answers on '" + m_strPort + "' (" + why + ")";
        Close();
        return false;
    }
    m_bConnected = true;
    if (!ReadSettings(error)) {
        Disconnect();
        return false;
    }
    // Welcome lines from the boot are part of connecting and are not counted as resets.
    m_nResets = 0;
    return true;
}

void CGrblStand::Disconnect() {
    m_bConnected = false;
    // Zeroed so that an Unacquire arriving after an explicit Disconnect does nothing.
    m_nUsers = 0;
    Close();
}

bool CGrblStand::Acquire(std::string* error) {
    if (!Connect(error)) return false;
    // Counted only after success, so a failed Acquire needs no Unacquire. With two axes the count
    // goes 1, 2, 1, 0, and the line closes at 0, even if Connect had been called directly before.
    ++m_nUsers;
    return true;
}

void CGrblStand::Unacquire() {
    if (m_nUsers > 0 && --m_nUsers == 0) Disconnect();
}

bool CGrblStand::MoveTo(int axis, double work, double feedMmPerMin, std::string* error) {
    // axis indexes this unchecked and must be 0 to 2; a -1 from AxisIndex has to be caught by the
    // caller.
    static const char kLetters[] = "XYZ";
    char num[64];
    // to_chars writes a decimal point whatever the locale. Axis 0, 12.5 and 300 give "G90 G1
    // X12.5000 F300.0". It fails when the text exceeds the 64 characters, as 1e80 would.
    auto r = std::to_chars(num, num + sizeof num, work, std::chars_format::fixed, 4);
    char feed[64];
    auto f = std::to_chars(feed, feed + sizeof feed, feedMmPerMin, std::chars_format::fixed, 1);
    if (r.ec != std::errc() || f.ec != std::errc()) {
        *error = "the target is no number the board could take";
        return false;
    }
    const std::string line = std::string("G90 G1 ") + kLetters[axis] + std::string(num, r.ptr) +
                             " F" + std::string(feed, f.ptr);
    // The "ok" means that the board accepted the move, not that the axis has arrived.
    return Command(line, error);
}

bool CGrblStand::SoftReset(std::string* error) {
    if (m_hPort < 0) {
        *error = "the board on '" + m_strPort + "' is not connected";
        return false;
    }
    // Cleared before the reset, so that an alarm the reset itself raises stays on record.
    m_strAlarm.clear();
    if (!WriteBytes(std::string(1, '\x18'), error)) return false;
    // Reading the count after the write misses nothing, because it changes only inside ReadLine.
    // Other lines that come before the welcome are dropped.
    const int before = m_nResets;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_nConnectTimeoutMs);
    while (m_nResets == before) {
        std::string why;
        if (!ReadLine(MsLeft(deadline), &why)) {
            *error = "the board did not restart after the soft reset (" + why + ")";
            return false;
        }
    }
    return true;
}

bool CGrblStand::Unlock(std::string* error) {
    if (!Command("$X", error)) return false;
    // A refused unlock leaves the alarm text standing.
    m_strAlarm.clear();
    return true;
}

bool CGrblStand::Home(std::string* error) {
    // GRBL sends the "ok" for "$H" only once homing is done, hence the long timeout. An alarm on
    // the way makes Command fail, and its text is kept.
    if (!Command("$H", error, nullptr, m_nHomeTimeoutMs)) return false;
    m_strAlarm.clear();
    return true;
}

// Like "~" below, a real-time character without line end or "ok": true means only that the byte
// was handed to the driver.
bool CGrblStand::FeedHold(std::string* error) { return WriteBytes("!", error); }

bool CGrblStand::CycleStart(std::string* error) { return WriteBytes("~", error); }
