/*
 * Plays a GRBL board on the master side of a pseudo-terminal. One thread reads bytes, builds lines
 * from them, answers them and advances a queue of timed blocks; positions are worked out from the
 * clock when asked for, not stepped. The public setters and getters share m_mutex with that
 * thread, while the private methods they and the thread call expect the lock to be held already. A
 * motion line is answered when it enters the planner, not when its move ends, and a full planner
 * holds the answer back.
 */
#include "VirtualGrbl.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "PseudoTerminal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWelcome = "\r\nGrbl 1.1h ['$' for help]\r\n";

// GRBL 1.1's defaults for a board with 800 steps per mm on every axis, soft limits and
// homing off, 200 mm of travel.
const std::pair<int, double> kDefaults[] = {
    {0, 10},    {1, 25},     {2, 0},      {3, 0},      {4, 0},      {5, 0},      {6, 0},
    {10, 1},    {11, 0.010}, {12, 0.002}, {13, 0},     {20, 0},     {21, 0},     {22, 0},
    {23, 0},    {24, 25.0},  {25, 500.0}, {26, 250},   {27, 1.0},   {30, 1000},  {31, 0},
    {32, 0},    {100, 800},  {101, 800},  {102, 800},  {110, 500},  {111, 500},  {112, 500},
    {120, 10},  {121, 10},   {122, 10},   {130, 200},  {131, 200},  {132, 200},
};

// The settings GRBL writes as whole numbers; the others with three decimals.
bool IntegerSetting(int key) {
    return key <= 6 || key == 10 || key == 13 || (key >= 20 && key <= 23) || key == 26 ||
           (key >= 30 && key <= 32);
}

// to_chars ignores the locale, so the decimal sign is a point whatever the program has set.
std::string Fixed3(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

// The time a block takes at feed f (mm/min) with acceleration a (mm/s^2): a trapezoid, or a
// triangle when the block is too short to reach the feed.
double BlockSeconds(double distance, double feedMmPerMin, double accel) {
    // With a feed of 500 mm/min and 10 mm/s^2, v is 8.33 mm/s and the two ramps together cover
    // 6.94 mm. A block of 10 mm takes 1.2 + 0.83 = 2.03 s; one of 1 mm never reaches the feed and
    // takes 0.63 s.
    const double v = feedMmPerMin / 60.0;
    if (distance <= 0 || v <= 0) return 0;
    if (accel <= 0) return distance / v;
    if (distance > v * v / accel) return distance / v + v / accel;
    return 2.0 * std::sqrt(distance / accel);
}

}  // namespace

// Settings, state and greeting are in place before the thread starts, so nothing here needs the
// lock. When no terminal can be opened the thread is not started and m_strError says why.
CVirtualGrbl::CVirtualGrbl(bool homingLock) {
    for (const auto& [key, value] : kDefaults) m_settings[key] = value;
    if (homingLock) {
        m_settings[22] = 1;
        m_strState = "Alarm";
    }
    SPseudoTerminal pty = OpenRawPseudoTerminal();
    m_strError = pty.error;
    m_hMaster = pty.master;
    m_hSlave = pty.slave;
    m_strSlavePath = pty.path;
    if (m_hMaster < 0) return;
    // The board greets whoever opens the port, as an Arduino does after the reset the open
    // causes; the bytes wait in the terminal until read.
    Reply(kWelcome);
    if (homingLock) Reply("[MSG:'$H'|'$X' to unlock]\r\n");
    m_thread = std::thread([this] { Run(); });
}

CVirtualGrbl::~CVirtualGrbl() {
    // The thread must have ended before the descriptors close, as it polls and reads the master.
    // Its poll waits at most 2 ms, so it soon sees the flag.
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_hSlave >= 0) close(m_hSlave);
    if (m_hMaster >= 0) close(m_hMaster);
}

// A short write goes on from where it stopped. Each EAGAIN waits 1 ms and there are 100 tries, so
// a reader that has stopped costs about 0.1 s, after which the rest of the text is dropped.
void CVirtualGrbl::Reply(const std::string& text) {
    size_t done = 0;
    // The program reads its end of the line; a full terminal buffer is one it stopped reading,
    // and a board's serial buffer drops bytes then as well.
    for (int tries = 0; done < text.size() && tries < 100; ++tries) {
        const ssize_t n = ::write(m_hMaster, text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN) return;
        else if (n < 0 && errno == EAGAIN) ::usleep(1000);
    }
}

// The short poll timeout lets Advance run when no bytes arrive, so blocks finish on time without
// being asked. The lock spans the whole batch and the advance after it, so other threads see the
// state only between rounds.
void CVirtualGrbl::Run() {
    char buf[256];
    while (!m_bStop) {
        pollfd p{m_hMaster, POLLIN, 0};
        (void)::poll(&p, 1, 2);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (;;) {
            const ssize_t n = ::read(m_hMaster, buf, sizeof buf);
            // The master is non-blocking, so read returns -1 once it is drained, and that ends the
            // loop.
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) OnByte(buf[i]);
        }
        Advance();
    }
}

void CVirtualGrbl::GoSilent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSilent = true;
}

void CVirtualGrbl::SetSetting(int key, double value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings[key] = value;
}

// Only the offset changes; the machine position that the board reports stays. With the axis at 5
// mm, setting 1200 stores 1195, and a later move to 7 mm gives 1202.
void CVirtualGrbl::SetRocPosition(double mm) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dRocOffset = mm - PositionNow()[static_cast<size_t>(m_nRocAxis)];
}

void CVirtualGrbl::SetKnifePosition(double mm) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dKnifeOffset = mm - PositionNow()[static_cast<size_t>(m_nKnifeAxis)];
}

double CVirtualGrbl::MachinePosition(int axis) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return PositionNow()[static_cast<size_t>(axis)];
}

double CVirtualGrbl::RocPosition() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dRocOffset + PositionNow()[static_cast<size_t>(m_nRocAxis)];
}

double CVirtualGrbl::KnifePosition() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dKnifeOffset + PositionNow()[static_cast<size_t>(m_nKnifeAxis)];
}

std::string CVirtualGrbl::State() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strState;
}

// Goes in a straight line from start to end in proportion to the time passed, so the speed within
// a block is even although its duration allows for the ramps. A block not yet started leaves the
// axes at m_pos, and a hold freezes the clock at m_holdSince. A block of zero seconds counts as
// finished.
std::array<double, 3> CVirtualGrbl::PositionNow() const {
    if (m_planner.empty() || !m_planner.front().started) return m_pos;
    const SMove& m = m_planner.front();
    const auto now = m_bHold ? m_holdSince : Clock::now();
    const double t = std::chrono::duration<double>(now - m.start).count();
    const double f = m.seconds > 0 ? std::clamp(t / m.seconds, 0.0, 1.0) : 1.0;
    std::array<double, 3> p{};
    for (size_t i = 0; i < 3; ++i) p[i] = m.from[i] + (m.to[i] - m.from[i]) * f;
    return p;
}

// Completes every block whose time is up, so a late call can finish several at once. While silent
// or held it does nothing, which also leaves waiting lines unanswered.
void CVirtualGrbl::Advance() {
    if (m_bSilent || m_bHold) return;
    const auto now = Clock::now();
    while (!m_planner.empty()) {
        SMove& m = m_planner.front();
        if (!m.started) {
            m.started = true;
            m.start = now;
            m_strState = "Run";
        }
        const double t = std::chrono::duration<double>(now - m.start).count();
        if (m_nAlarmMove > 0 && m_nMotionLines - static_cast<int>(m_planner.size()) + 1 ==
                                    m_nAlarmMove && t >= m.seconds / 2) {
            // The front block's number is the count of motion lines less the queue's size plus
            // one: with 5 lines taken and 3 queued it is the third. Clearing the number first
            // makes the alarm strike once, halfway through that block's time.
            m_nAlarmMove = 0;
            Alarm(m_nAlarmCode);
            return;
        }
        if (t < m.seconds) return;
        m_pos = m.to;
        m_planner.pop_front();
        // The next block starts where this one ended in time, not when we looked.
        if (!m_planner.empty()) {
            m_planner.front().started = true;
            m_planner.front().start = m.start + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(m.seconds));
        }
    }
    // Only Run gives way to Idle, so an Alarm stands until $X or $H lifts it.
    if (m_strState == "Run") m_strState = "Idle";
    // Lines waiting for room go in as blocks finish.
    while (!m_waiting.empty() && m_planner.size() < kPlannerBlocks) {
        const std::string line = m_waiting.front();
        m_waiting.pop_front();
        const std::string r = GCode(line);
        Reply((r.empty() ? std::string("ok") : r) + "\r\n");
    }
}

// FS shows the programmed feed, not a measured speed, and 0 when nothing is queued or the board
// holds. OnByte counts the query before it asks for the report, so queries 1, 11, 21 and so on
// carry the work offset.
std::string CVirtualGrbl::StatusReport() const {
    const auto p = PositionNow();
    std::string s = "<" + m_strState + "|MPos:" + Fixed3(p[0]) + "," + Fixed3(p[1]) + "," +
                    Fixed3(p[2]);
    const bool moving = !m_planner.empty() && !m_bHold;
    s += "|FS:" + std::to_string(moving ? static_cast<int>(m_dFeed) : 0) + ",0";
    // The work offset comes with every tenth report, as GRBL refreshes it now and then.
    if (m_nStatusQueries % 10 == 1) s += "|WCO:0.000,0.000,0.000";
    return s + ">";
}

void CVirtualGrbl::Alarm(int code) {
    // The board halts where it is: the planner's blocks are gone.
    m_pos = PositionNow();
    // The position had to be taken first, since PositionNow needs the front block and, in a hold,
    // the frozen time.
    m_planner.clear();
    m_waiting.clear();
    m_bHold = false;
    m_strState = "Alarm";
    Reply("ALARM:" + std::to_string(code) + "\r\n");
}

// Clears the queue, the partial line and the modes but keeps the settings. Whether a block was
// queued is noted before the queue is emptied, as that decides on ALARM:3. An alarm already
// standing outlasts the reset and brings the unlock message again.
void CVirtualGrbl::Reset() {
    ++m_nResets;
    const bool moving = !m_planner.empty();
    m_pos = PositionNow();
    m_planner.clear();
    m_waiting.clear();
    m_line.clear();
    m_bOverflow = false;
    m_bHold = false;
    m_bAbsolute = true;
    m_nMotionMode = 0;
    if (moving) {
        // Steps stopped mid-pulse train: GRBL cannot vouch for the position any more.
        Reply("ALARM:3\r\n");
        m_strState = "Alarm";
    }
    Reply(kWelcome);
    if (m_strState == "Alarm") Reply("[MSG:'$H'|'$X' to unlock]\r\n");
}

void CVirtualGrbl::OnByte(char c) {
    if (m_bSilent) return;
    // The real-time commands act at once, also in the middle of a line.
    switch (c) {
    case '?':
        ++m_nStatusQueries;
        Reply(StatusReport() + "\r\n");
        return;
    case '!':
        if (!m_bHold && !m_planner.empty()) {
            m_bHold = true;
            m_holdSince = Clock::now();
            m_strState = "Hold:0";
        }
        return;
    case '~':
        if (m_bHold) {
            // The block goes on from where it held, with the time that is left of it.
            SMove& m = m_planner.front();
            const auto held = Clock::now() - m_holdSince;
            // A block held 0.4 s after its start for 3 s gets a start 3 s later, so its elapsed
            // time is 0.4 s again.
            m.start += held;
            m_bHold = false;
            m_strState = "Run";
        }
        return;
    case '\x18':
        Reset();
        return;
    default: break;
    }
    // CR and LF each end a line, so a sender that ends with both gets a second ok for the empty
    // line between them.
    if (c == '\n' || c == '\r') {
        const std::string line = m_line;
        const bool overflow = m_bOverflow;
        m_line.clear();
        m_bOverflow = false;
        if (overflow) {
            Reply("error:11\r\n");
            return;
        }
        OnLine(line);
        return;
    }
    // GRBL drops blanks and control characters and reads letters as capitals.
    if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20) return;
    // Characters past the limit are dropped up to the line's end, where the whole line is refused
    // with error:11 rather than run cut short.
    if (m_line.size() >= kLineBuffer - 1) {
        m_bOverflow = true;
        return;
    }
    // The cast matters because toupper is undefined for a negative char.
    m_line.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
}

void CVirtualGrbl::OnLine(const std::string& line) {
    // An empty line is answered too: senders use it to synchronise.
    if (line.empty()) {
        Reply("ok\r\n");
        return;
    }
    // Once a line waits, later lines with content queue behind it and are not run ahead of it.
    if (!m_waiting.empty()) {
        m_waiting.push_back(line);
        return;
    }
    // The $ commands come before the alarm check below, since $X and $H are the way out of an
    // alarm.
    if (line[0] == '$') {
        if (line == "$") {
            Reply("[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]\r\nok\r\n");
        } else if (line == "$$") {
            std::string out;
            for (const auto& [key, value] : m_settings) {
                // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "$" + string.
                out += '$';
                out += std::to_string(key);
                out += '=';
                out += IntegerSetting(key) ? std::to_string(static_cast<int>(value)) : Fixed3(value);
                out += "\r\n";
            }
            Reply(out + "ok\r\n");
        } else if (line == "$X") {
            if (m_strState == "Alarm") {
                m_strState = "Idle";
                Reply("[MSG:Caution: Unlocked]\r\n");
            }
            Reply("ok\r\n");
        } else if (line == "$H") {
            if (m_settings[22] == 0) {
                Reply("error:5\r\n");
                return;
            }
            // Every axis runs to its switch and pulls off: machine position minus the pull-off.
            m_planner.clear();
            // Homing takes no time here: with $27 at 1.0 every axis stands at -1.000 at once.
            m_pos.fill(-m_settings[27]);
            m_strState = "Idle";
            Reply("ok\r\n");
        } else if (line == "$G") {
            std::string gc = "[GC:G";
            gc += std::to_string(m_nMotionMode);
            gc += m_bAbsolute ? " G54 G17 G21 G90" : " G54 G17 G21 G91";
            gc += " G94 M5 M9 T0 F";
            gc += std::to_string(static_cast<int>(m_dFeed));
            gc += " S0]\r\nok\r\n";
            Reply(gc);
        } else if (line == "$I") {
            Reply("[VER:1.1h.20190825:]\r\n[OPT:V,15,128]\r\nok\r\n");
        } else if (line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[1])) &&
                   line.find('=') != std::string::npos) {
            // Settings are refused while blocks run or are held, and allowed in an alarm.
            if (m_strState != "Idle" && m_strState != "Alarm") {
                Reply("error:8\r\n");
                return;
            }
            const size_t eq = line.find('=');
            int key = 0;
            double value = 0;
            if (std::from_chars(line.data() + 1, line.data() + eq, key).ec != std::errc() ||
                std::from_chars(line.data() + eq + 1, line.data() + line.size(), value).ec !=
                    std::errc()) {
                Reply("error:2\r\n");
                return;
            }
            // Only keys already in the table can be set over the line; SetSetting can add others.
            if (!m_settings.count(key)) {
                Reply("error:3\r\n");
                return;
            }
            if (value < 0) {
                Reply("error:4\r\n");
                return;
            }
            m_settings[key] = value;
            Reply("ok\r\n");
        } else {
            Reply("error:3\r\n");
        }
        return;
    }
    if (m_strState == "Alarm") {
        Reply("error:9\r\n");
        return;
    }
    // An axis letter alone marks motion, because the mode carries over from earlier lines: after a
    // G1 line, a bare X5 still moves.
    const bool motion = line.find('X') != std::string::npos ||
                        line.find('Y') != std::string::npos ||
                        line.find('Z') != std::string::npos;
    if (motion && m_planner.size() >= kPlannerBlocks) {
        // No room in the planner: the line waits in the serial buffer, unanswered, until a
        // block finishes.
        m_waiting.push_back(line);
        return;
    }
    const std::string r = GCode(line);
    // GCode may just have silenced the board, and then this line too goes unanswered.
    if (m_bSilent) return;
    if (m_strState == "Alarm" && r.empty()) return;  // the alarm said it
    Reply((r.empty() ? std::string("ok") : r) + "\r\n");
}

// Reads the whole line into optionals before it touches any mode, so a line refused during reading
// changes nothing. Returns the error text, or an empty string when there is none; that is also the
// result when the line raised an alarm or silenced the board, so the state tells those apart.
std::string CVirtualGrbl::GCode(const std::string& line) {
    std::array<std::optional<double>, 3> axis;
    std::optional<double> feed;
    std::optional<int> motion;
    std::optional<bool> absolute;
    size_t i = 0;
    bool seen[26] = {};
    while (i < line.size()) {
        const char letter = line[i];
        if (letter < 'A' || letter > 'Z') return "error:1";
        ++i;
        const char* first = line.data() + i;
        double value = 0;
        const auto r = std::from_chars(first, line.data() + line.size(), value);
        if (r.ec != std::errc()) return "error:2";
        i = static_cast<size_t>(r.ptr - line.data());
        // G may come several times in a line, as in G90 G1 X5; its repeats are checked by group
        // below.
        if (letter != 'G' && letter != 'M') {
            if (seen[letter - 'A']) return "error:25";
            seen[letter - 'A'] = true;
        }
        switch (letter) {
        case 'G': {
            const int g = static_cast<int>(value);
            // Refuses fractional codes: 38.2 is cut to 38 and no longer matches.
            if (value != g) return "error:20";
            if (g == 0 || g == 1) {
                if (motion) return "error:21";
                motion = g;
            } else if (g == 90 || g == 91) {
                if (absolute) return "error:21";
                absolute = g == 90;
            } else if (g != 17 && g != 21 && g != 54 && g != 94) {
                return "error:20";
            }
            break;
        }
        case 'X': axis[0] = value; break;
        case 'Y': axis[1] = value; break;
        case 'Z': axis[2] = value; break;
        case 'F':
            if (value < 0) return "error:4";
            feed = value;
            break;
        case 'N': break;
        default: return "error:20";
        }
    }
    if (motion) m_nMotionMode = *motion;
    if (absolute) m_bAbsolute = *absolute;
    if (feed) m_dFeed = *feed;
    // A line without an axis word only sets modes: it takes no planner block and does not count as
    // a motion line.
    if (!axis[0] && !axis[1] && !axis[2]) return "";
    if (m_nMotionMode == 1 && m_dFeed <= 0) return "error:22";

    // The block starts where the last planned one ends.
    std::array<double, 3> from = m_planner.empty() ? PositionNow() : m_planner.back().to;
    // Axes that are not named keep their value. Two lines of G91 X2 sent from 0 end at 2 and 4, as
    // the second builds on the first one's end.
    std::array<double, 3> to = from;
    for (size_t a = 0; a < 3; ++a)
        if (axis[a]) to[a] = m_bAbsolute ? *axis[a] : from[a] + *axis[a];
    // Machine positions run from -travel to 0: with $130 at 200, X-150 passes and X1 raises
    // ALARM:2, which also empties the queue.
    if (m_settings[20] != 0) {
        for (size_t a = 0; a < 3; ++a) {
            const double travel = m_settings[130 + static_cast<int>(a)];
            if (to[a] > 0 || to[a] < -travel) {
                Alarm(2);
                return "";
            }
        }
    }
    double distance = 0;
    double accel = 0;
    double rate = 0;
    for (size_t a = 0; a < 3; ++a) {
        const double d = to[a] - from[a];
        distance += d * d;
        if (d != 0) {
            // The slowest axis that moves sets the pace; 0 means no axis has been seen yet. Moving
            // X at 500 and Y at 300 mm/min gives a rate of 300.
            accel = accel == 0 ? m_settings[120 + static_cast<int>(a)]
                               : std::min(accel, m_settings[120 + static_cast<int>(a)]);
            rate = rate == 0 ? m_settings[110 + static_cast<int>(a)]
                             : std::min(rate, m_settings[110 + static_cast<int>(a)]);
        }
    }
    distance = std::sqrt(distance);
    // Counted before the test, so with m_nSilentAfter at 3 the fourth motion line is the first
    // without an answer.
    ++m_nMotionLines;
    if (m_nSilentAfter > 0 && m_nMotionLines > m_nSilentAfter) {
        // The board hangs: nothing moves and nothing answers any more.
        m_bSilent = true;
        return "";
    }
    // G0 ignores F and runs at the axis rate, while G1 is capped by it: F1000 on an axis set to
    // 500 goes at 500. The duration is fixed here, so a later F does not alter a queued block.
    const double f = m_nMotionMode == 0 ? rate : std::min(m_dFeed, rate);
    SMove move;
    move.from = from;
    move.to = to;
    move.seconds = BlockSeconds(distance, f, accel);
    m_planner.push_back(move);
    return "";
}
