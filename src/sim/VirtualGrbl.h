// A virtual GRBL 1.1 board at the far end of a pseudo-terminal, written from the protocol's
// interface description: the welcome line, "ok" and "error:N" for every line (an empty line
// too), "<Idle|MPos:...|FS:...>" status reports on "?", feed hold "!", cycle start "~", soft
// reset Ctrl-X, "$$" settings, "$X" unlock, "$H" homing, "ALARM:N" when it stops, and moves
// that take the time their feed rate gives them in a planner of 16 blocks. It runs on a thread
// of its own, answering while the program waits, as a board does.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "VirtualStand.h"

class CVirtualGrbl : public CVirtualStand {
public:
    static constexpr size_t kPlannerBlocks = 16;
    static constexpr size_t kLineBuffer = 80;  // GRBL's line buffer; longer lines get error:11

    // Opens the pseudo-terminal and starts the board; IsOpen() and Error() tell whether that
    // worked. With homing on ($22=1) the board starts locked in alarm, as GRBL does.
    explicit CVirtualGrbl(bool homingLock = false);
    ~CVirtualGrbl() override;
    CVirtualGrbl(const CVirtualGrbl&) = delete;
    CVirtualGrbl& operator=(const CVirtualGrbl&) = delete;

    bool IsOpen() const { return m_hMaster >= 0; }
    const std::string& Error() const { return m_strError; }
    std::string SlavePath() const { return m_strSlavePath; }

    // The stand's view: which board axis is ROC and which the knife (0 X, 1 Y, 2 Z), and the
    // stand position that machine position 0 stands for. Set before the program connects.
    void MapAxes(int roc, int knife) { m_nRocAxis = roc; m_nKnifeAxis = knife; }
    void SetRocPosition(double mm);
    void SetKnifePosition(double mm);
    int Poll() override { return 0; }
    double RocPosition() const override;
    double KnifePosition() const override;

    // Machine position of an axis now, in mm.
    double MachinePosition(int axis) const;
    // A setting as "$N=value" would set it ($130 = 200 mm travel of X, ...).
    void SetSetting(int key, double value);
    // Faults for the tests: after this many motion lines the board stops answering anything
    // (0: never); or during the n-th motion it raises ALARM:code and stops (a hard limit).
    void GoSilentAfterMoves(int moves) { m_nSilentAfter = moves; }
    void RaiseAlarmDuringMove(int move, int code) { m_nAlarmMove = move; m_nAlarmCode = code; }
    // A board that hangs from now on.
    void GoSilent();

    // Counters since construction.
    int MotionLines() const { return m_nMotionLines.load(); }
    int StatusQueries() const { return m_nStatusQueries.load(); }
    int Resets() const { return m_nResets.load(); }
    std::string State() const;

private:
    struct SMove {
        std::array<double, 3> from{}, to{};
        double seconds = 0;
        std::chrono::steady_clock::time_point start{};
        bool started = false;
    };

    void Run();
    void OnByte(char c);
    void OnLine(const std::string& line);
    void Reply(const std::string& text);
    void Advance();  // moves the planner on to now; under m_mutex
    std::array<double, 3> PositionNow() const;  // under m_mutex
    std::string StatusReport() const;
    void Reset();
    void Alarm(int code);
    std::string GCode(const std::string& line);  // "" for ok, or "error:N"

    int m_hMaster = -1;
    int m_hSlave = -1;
    std::string m_strSlavePath;
    std::string m_strError;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};

    mutable std::mutex m_mutex;
    std::string m_line;
    bool m_bOverflow = false;
    std::string m_strState = "Idle";
    std::array<double, 3> m_pos{};  // machine position when the planner is empty
    std::deque<SMove> m_planner;
    std::deque<std::string> m_waiting;  // motion lines waiting for room in the planner
    bool m_bHold = false;
    std::chrono::steady_clock::time_point m_holdSince{};
    bool m_bAbsolute = true;
    double m_dFeed = 0;  // mm/min; 0 until an F word
    int m_nMotionMode = 0;
    std::map<int, double> m_settings;
    double m_dRocOffset = 0.0;
    double m_dKnifeOffset = 0.0;
    int m_nRocAxis = 0;
    int m_nKnifeAxis = 1;
    bool m_bSilent = false;
    int m_nSilentAfter = 0;
    int m_nAlarmMove = 0;
    int m_nAlarmCode = 1;
    std::atomic<int> m_nMotionLines{0};
    std::atomic<int> m_nStatusQueries{0};
    std::atomic<int> m_nResets{0};
};
