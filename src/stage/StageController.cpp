#include "StageController.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "CommandFormat.h"

// One axis as Move sees it: the same steps serve ROC and knife.
struct CStageController::Axis {
    double& pos;
    bool bAuto;
    double mmPerStep;
    const std::string& plusCmd;
    const std::string& minusCmd;
    const std::string& name;
    const std::string& plusText;
    const std::string& minusText;
    CStageAxisDriver* driver;
    bool& bMoving;
};

namespace {

// "%.4f" as the C locale writes it: the prompts keep their decimal point when the program
// runs under a locale with a decimal comma (the desktop program takes the user's locale).
std::string FourDecimals(double v) {
    char buf[400];  // the longest double in fixed notation with four decimals fits
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    if (r.ec != std::errc()) return "?";
    return std::string(buf, r.ptr);
}

}  // namespace

CStageController::CStageController(const std::string& port) : m_strPort(port) {}

CStageController::~CStageController() {
    SetRocAutomatic(false);
    SetKnifeAutomatic(false);
}

// The port is open exactly while at least one axis driven by command lines is automatic:
// opened with the init command for the first, closed after the last. An axis with a device of
// its own engages that device instead.
bool CStageController::SetAutomatic(bool& bMine, bool bOther, bool bAuto,
                                    const std::string& name, CStageAxisDriver* mine,
                                    CStageAxisDriver* other, bool& bMoving) {
    const bool bOtherSerial = bOther && !other;
    bool bReady = true;
    if (mine) {
        if (bAuto) {
            std::string error;
            // Engaged again also when already automatic: a device that failed is taken anew.
            if (!mine->Engage(&error)) {
                m_strLastError = "The " + name + " axis cannot be driven: " + error;
                bReady = false;
            }
        } else if (bMine) {
            mine->Release();
        }
        bMoving = false;
        bMine = bAuto;
        return bReady;
    }
    if (bAuto) {
        if (!bMine && !bOtherSerial && !m_strPort.empty()) {
            // Sent also when the port failed to open, so the status texts tell of the lost
            // init command as well.
            Open(m_strPort, m_status);
            Send(m_strInitCmd, false);
        }
        if (m_strPort.empty()) {
            m_strLastError = "The " + name + " axis cannot be driven: no serial port is chosen.";
            bReady = false;
        } else if (!LineError().empty()) {
            m_strLastError = "The " + name + " axis cannot be driven: " + LineError() + ".";
            bReady = false;
        }
    } else if (bMine && !bOtherSerial) {
        Close();
    }
    bMine = bAuto;
    return bReady;
}

bool CStageController::SetRocAutomatic(bool bAuto) {
    return SetAutomatic(m_bRocAuto, m_bKnifeAuto, bAuto, m_strRocName, m_pRocDriver.get(),
                        m_pKnifeDriver.get(), m_bRocMoving);
}

bool CStageController::SetKnifeAutomatic(bool bAuto) {
    return SetAutomatic(m_bKnifeAuto, m_bRocAuto, bAuto, m_strKnifeName, m_pKnifeDriver.get(),
                        m_pRocDriver.get(), m_bKnifeMoving);
}

bool CStageController::MoveRoc(double d) {
    return Move({m_dRocPos, m_bRocAuto, m_dRocMmPerStep, m_strRocPlusCmd, m_strRocMinusCmd,
                 m_strRocName, m_strRocPlusText, m_strRocMinusText, m_pRocDriver.get(),
                 m_bRocMoving},
                d);
}

bool CStageController::MoveKnife(double d) {
    return Move({m_dKnifePos, m_bKnifeAuto, m_dKnifeMmPerStep, m_strKnifePlusCmd,
                 m_strKnifeMinusCmd, m_strKnifeName, m_strKnifePlusText, m_strKnifeMinusText,
                 m_pKnifeDriver.get(), m_bKnifeMoving},
                d);
}

EAxisMotion CStageController::PollAxis(CStageAxisDriver* driver, bool& bMoving,
                                       const std::string& name) {
    if (!driver || !bMoving) return EAxisMotion::Idle;
    std::string error;
    const EAxisMotion m = driver->PollMotion(&error);
    if (m == EAxisMotion::Moving) return m;
    bMoving = false;
    if (m == EAxisMotion::Failed) m_strLastError = "The " + name + " axis stopped: " + error;
    return m;
}

EAxisMotion CStageController::PollMotion() {
    const EAxisMotion roc = PollAxis(m_pRocDriver.get(), m_bRocMoving, m_strRocName);
    // Both are asked, so a failure of either is seen at once; the ROC axis's reason is kept.
    const std::string rocError = roc == EAxisMotion::Failed ? m_strLastError : std::string();
    const EAxisMotion knife = PollAxis(m_pKnifeDriver.get(), m_bKnifeMoving, m_strKnifeName);
    if (roc == EAxisMotion::Failed) {
        m_strLastError = rocError;
        return roc;
    }
    if (knife == EAxisMotion::Failed) return knife;
    return roc == EAxisMotion::Moving || knife == EAxisMotion::Moving ? EAxisMotion::Moving
                                                                      : EAxisMotion::Idle;
}

bool CStageController::Refuse(const std::string& text) {
    ++m_nRefusedMoves;
    m_strLastError = text;
    if (m_prompt) m_prompt(text);
    return false;
}

bool CStageController::Move(const Axis& axis, double d) {
    // A distance that is no number would leave the position a NaN for the rest of the test.
    if (!std::isfinite(d)) {
        return Refuse("Cannot move " + axis.name + ": the distance is not a number.");
    }
    if (!axis.bAuto) {
        if (d == 0.0) return true;
        const std::string& text = d > 0 ? axis.plusText : axis.minusText;
        const double after = axis.pos + d;
        std::string msg = "Move " + axis.name + " by " + FourDecimals(d);
        if (!text.empty()) msg += " (" + text + ")";
        msg += " to Position " + FourDecimals(after) + " !";
        if (m_manualMove) {
            // Booked once the user says it was made: a refused move leaves the axis where it was.
            const SManualMove move{&axis.pos == &m_dRocPos, d, after, axis.name, text, msg};
            if (!m_manualMove(move)) {
                m_strLastError = "The " + axis.name + " axis did not move: the move by hand was "
                                 "not made.";
                return false;
            }
            axis.pos = after;
            return true;
        }
        axis.pos = after;
        if (m_prompt) m_prompt(msg);
        return true;
    }

    if (axis.driver) {
        std::string error;
        const std::optional<double> moved = axis.driver->StartMove(d, &error);
        if (!moved) {
            m_strLastError = "The " + axis.name + " axis did not move: " + error;
            return false;
        }
        // What the device was told to travel, at its own resolution.
        axis.pos += *moved;
        axis.bMoving = true;
        return true;
    }

    // A move that never goes out must not show up in the bookkeeping: everything that could
    // refuse it is settled first, and the position changes only once the line took it.
    const std::string& format = d > 0 ? axis.plusCmd : axis.minusCmd;
    if (auto problem = CheckCommandFormat(format)) {
        return Refuse("Cannot move " + axis.name + ": " + *problem);
    }
    if (!(axis.mmPerStep > 0.0) || !std::isfinite(axis.mmPerStep)) {
        return Refuse("Cannot move " + axis.name +
                      ": the travel per microstep is not a positive number.");
    }
    // Truncated toward zero: the controller moves whole microsteps only.
    const double steps = std::trunc((d > 0 ? d : -d) / axis.mmPerStep);
    if (!(steps <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
        return Refuse("Cannot move " + axis.name + " by " + FourDecimals(d) +
                      " mm: that is more than 2147483647 microsteps, more than one command can "
                      "carry.");
    }
    // The format was checked above, so it always expands.
    const std::string cmd = FormatCommand(format, static_cast<int32_t>(steps)).value_or(format);
    // The line reports a failed write in its status texts as well; the move is not retried.
    if (!Send(cmd, false)) {
        m_strLastError = "The " + axis.name + " axis did not move: '" + cmd +
                         "' could not be written to '" + m_strPort + "': " + LastWriteError() +
                         ".";
        return false;
    }
    // What the controller moves: whole microsteps, not the distance asked for.
    axis.pos += (d > 0 ? steps : -steps) * axis.mmPerStep;
    return true;
}
