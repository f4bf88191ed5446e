// A GRBL 1.1 G-code board (an Arduino with a stepper shield) as the test stand: each of the two
// axes is one of the board's axes. The board answers every line with "ok" or "error:N",
// reports where it stands when sent "?", and announces alarms with "ALARM:N" on its own.
// The line is the stand's serial port, taken the same way; only the speed (GRBL's 115200
// baud) and the line ends (a bare LF: GRBL answers an empty line, the LF of a CR LF, with an
// "ok" of its own) differ.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SerialPort.h"
#include "StageAxis.h"

// One "<...>" status report.
struct SGrblStatus {
    std::string strState;  // "Idle", "Run", "Hold:0", "Alarm", "Home", ...
    // Work position of X, Y, Z in mm (machine position less the work offset).
    std::array<double, 3> work{};
    std::array<double, 3> machine{};
};

// What the board's settings say about its axes ($20, $22, $100.., $130..).
struct SGrblSettings {
    bool bSoftLimits = false;  // $20
    bool bHoming = false;      // $22
    std::array<std::optional<double>, 3> stepsPerMm;    // $100..$102
    std::array<std::optional<double>, 3> maxTravelMm;   // $130..$132
};

// Parses "<Idle|MPos:1.000,2.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"; wco is the work offset
// last reported (GRBL sends it only now and then) and is updated when this report has one.
std::optional<SGrblStatus> ParseGrblStatus(const std::string& line, std::array<double, 3>& wco);

class CGrblStand : public CSerialPort, public std::enable_shared_from_this<CGrblStand> {
public:
    static constexpr int kBaud = 115200;

    explicit CGrblStand(std::string port);
    ~CGrblStand() override;

    // Opens the line and makes sure a GRBL board answers: a status report, then its settings.
    // A board that resets when the port opens (an Arduino does) takes about two seconds to
    // boot, so the status query is repeated for m_nConnectTimeoutMs. False with *error.
    bool Connect(std::string* error);
    void Disconnect();
    bool Connected() const { return m_bConnected; }
    const std::string& Port() const { return m_strPort; }
    // Where the line's status texts go (the stand log, standard error).
    void SetStatusSink(StatusSink sink) { m_pStatusWnd = std::move(sink); }

    // Writes one line and waits for its "ok"; false with *error naming "error:N" in words, an
    // alarm, or the silence. Lines the board sent before the answer go to *replies.
    bool Command(const std::string& line, std::string* error,
                 std::vector<std::string>* replies = nullptr, int timeoutMs = -1);
    // Sends "?" and waits for the report.
    std::optional<SGrblStatus> QueryStatus(std::string* error);
    // Ctrl-X: the board stops at once and starts afresh (its welcome line). A reset during a
    // move loses the position (ALARM:3).
    bool SoftReset(std::string* error);
    // "$X": lifts the alarm lock without homing. "$H": homes (waits up to m_nHomeTimeoutMs).
    bool Unlock(std::string* error);
    bool Home(std::string* error);
    // Feed hold "!" and cycle start "~".
    bool FeedHold(std::string* error);
    bool CycleStart(std::string* error);

    const SGrblSettings& Settings() const { return m_settings; }
    const std::optional<SGrblStatus>& LastStatus() const { return m_lastStatus; }
    // The last alarm the board announced ("ALARM:1 (hard limit ...)"); empty without one.
    const std::string& LastAlarm() const { return m_strAlarm; }

    // The axis letter's index (X 0, Y 1, Z 2), or -1.
    static int AxisIndex(char letter);
    // A driver for one of the board's axes. sign -1 when the board's positive direction is
    // the stand's negative one (towards the mirror, darker); feed in mm per minute.
    std::shared_ptr<CStageAxisDriver> Axis(char letter, double sign, double feedMmPerMin);

    // For the axis drivers: the board is held while any axis uses it.
    bool Acquire(std::string* error);
    void Unacquire();
    // Sends "G90 G1 <letter><work> F<feed>" and waits for its ok.
    bool MoveTo(int axis, double work, double feedMmPerMin, std::string* error);

    int m_nReplyTimeoutMs = 2000;    // an "ok", a status report
    int m_nConnectTimeoutMs = 4000;  // the board's boot after the port opened
    int m_nHomeTimeoutMs = 60000;

private:
    bool WriteBytes(const std::string& bytes, std::string* error);
    // Reads what the board sent until a line is complete or the deadline passes; the line
    // without its CR/LF. Alarms and the welcome line are noted on the way.
    std::optional<std::string> ReadLine(int timeoutMs, std::string* error);
    void NoteLine(const std::string& line);
    bool ReadSettings(std::string* error);

    std::string m_strPort;
    bool m_bConnected = false;
    int m_nUsers = 0;
    std::string m_pending;  // received bytes of an unfinished line
    SGrblSettings m_settings;
    std::optional<SGrblStatus> m_lastStatus;
    std::array<double, 3> m_wco{};
    std::string m_strAlarm;
    int m_nResets = 0;  // welcome lines seen since Connect
};
