// The test stand's two axes, ROC and knife: automatic by command lines on the serial line,
// or manual by telling the user how far to move.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SerialPort.h"
#include "StageAxis.h"

// Shows a manual move prompt (OK only) and returns when the user has closed it.
using PromptSink = std::function<void(const std::string& text)>;

// A move of a manual axis that the user is asked to make by hand.
struct SManualMove {
    bool bRoc = true;         // the ROC axis, else the knife
    double dDistance = 0.0;   // mm, signed as the axis counts it
    double dPosition = 0.0;   // mm, where the axis stands once the move is made
    std::string strAxis;      // "ROC", "KNIFE"
    std::string strDirection; // "away from mirror", "darker", ... (may be empty)
    std::string strPrompt;    // the classic prompt: "Move ROC by 0.0500 (...) to Position ... !"
};
// Asks for a manual move and returns when the user has answered: true when the move was made,
// false when the user refused it (Abort, Cancel).
using ManualMoveSink = std::function<bool(const SManualMove& move)>;

class CStageController : public CSerialPort {
public:
    explicit CStageController(const std::string& port);
    ~CStageController() override;

    // The axis is switched in every case. True when it can be moved now: it is manual, or it
    // is automatic and the line is open and took the init command. False when the port could
    // not be opened or its line failed; LastError() says why.
    bool SetRocAutomatic(bool bAuto);
    bool SetKnifeAutomatic(bool bAuto);
    // True when the move went out: the command line was written, or the manual prompt shown.
    // False when it was refused or the line failed to take it; LastError() says why. An
    // automatic axis books the whole microsteps it commanded, and nothing when the line did
    // not take them; a manual axis books the distance the user is asked to move.
    bool MoveRoc(double d);
    bool MoveKnife(double d);
    // Why the last move or switch to automatic that returned false failed, naming the axis,
    // the command, the port and the system's reason. Kept until the next failure.
    const std::string& LastError() const { return m_strLastError; }

    // An axis can be driven by a device of its own (a G-code board, an INDI focuser) in place
    // of the command lines; null gives it back to the serial line. Set while the axis is
    // manual. The two axes may share one device.
    void SetRocDriver(std::shared_ptr<CStageAxisDriver> driver) { m_pRocDriver = std::move(driver); }
    void SetKnifeDriver(std::shared_ptr<CStageAxisDriver> driver) { m_pKnifeDriver = std::move(driver); }
    const std::shared_ptr<CStageAxisDriver>& RocDriver() const { return m_pRocDriver; }
    const std::shared_ptr<CStageAxisDriver>& KnifeDriver() const { return m_pKnifeDriver; }
    // The axis may be switched to automatic: a serial port is chosen, or a device drives it.
    bool RocCanBeAutomatic() const { return m_pRocDriver || !m_strPort.empty(); }
    bool KnifeCanBeAutomatic() const { return m_pKnifeDriver || !m_strPort.empty(); }
    // Whether the moves given to devices are done. The serial line's stepper controller never
    // answers, so its moves count as done once written (the test's pause lets them settle).
    // Failed sets LastError() naming the axis and the cause; the move then counts as done.
    EAxisMotion PollMotion();

    std::string m_strPort;
    std::string m_strInitCmd = "mf gsa 0";
    bool m_bRocAuto = false;
    bool m_bKnifeAuto = false;
    std::string m_strRocName = "X";
    std::string m_strKnifeName = "Y";
    std::string m_strRocPlusText;
    std::string m_strRocMinusText;
    std::string m_strKnifePlusText;
    std::string m_strKnifeMinusText;
    std::string m_strRocPlusCmd = "mgw %d \n";
    std::string m_strRocMinusCmd = "mge %d \n";
    std::string m_strKnifePlusCmd = "mgs %d \n";
    std::string m_strKnifeMinusCmd = "mgn %d \n";
    double m_dRocMmPerStep = 1.0 / 25600;
    double m_dKnifeMmPerStep = 1.0 / 25600;
    double m_dRocPos = 0.0;
    double m_dKnifePos = 0.0;

    // Where manual prompts and refusals go (the document's message box), and the line's
    // status texts (none in the desktop program).
    PromptSink m_prompt;
    StatusSink m_status;
    // Where manual moves go when set, in place of m_prompt: a move the user refuses is not
    // booked, and the move returns false.
    ManualMoveSink m_manualMove;
    // Moves refused since construction (unusable format, count beyond 32 bits, a distance
    // or step length that is not a number): nothing was sent and the position kept.
    int m_nRefusedMoves = 0;

private:
    struct Axis;
    bool SetAutomatic(bool& bMine, bool bOther, bool bAuto, const std::string& name,
                      CStageAxisDriver* mine, CStageAxisDriver* other, bool& bMoving);
    EAxisMotion PollAxis(CStageAxisDriver* driver, bool& bMoving, const std::string& name);
    bool Move(const Axis& axis, double d);
    bool Refuse(const std::string& text);
    std::string m_strLastError;
    std::shared_ptr<CStageAxisDriver> m_pRocDriver;
    std::shared_ptr<CStageAxisDriver> m_pKnifeDriver;
    // A device move was started and has not been seen done.
    bool m_bRocMoving = false;
    bool m_bKnifeMoving = false;
};
