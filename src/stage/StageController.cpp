#include "StageController.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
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
};

namespace {

std::string FourDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

}  // namespace

CStageController::CStageController(const std::string& port) : m_strPort(port) {}

CStageController::~CStageController() {
    SetRocAutomatic(false);
    SetKnifeAutomatic(false);
}

// The port is open exactly while at least one axis is automatic: opened with the init command
// for the first, closed after the last.
void CStageController::SetRocAutomatic(bool bAuto) {
    if (bAuto) {
        if (!m_bRocAuto && !m_bKnifeAuto && !m_strPort.empty()) {
            Open(m_strPort, m_status);
            Send(m_strInitCmd, false);
        }
    } else if (m_bRocAuto && !m_bKnifeAuto) {
        Close();
    }
    m_bRocAuto = bAuto;
}

void CStageController::SetKnifeAutomatic(bool bAuto) {
    if (bAuto) {
        if (!m_bKnifeAuto && !m_bRocAuto && !m_strPort.empty()) {
            Open(m_strPort, m_status);
            Send(m_strInitCmd, false);
        }
    } else if (m_bKnifeAuto && !m_bRocAuto) {
        Close();
    }
    m_bKnifeAuto = bAuto;
}

bool CStageController::MoveRoc(double d) {
    return Move({m_dRocPos, m_bRocAuto, m_dRocMmPerStep, m_strRocPlusCmd, m_strRocMinusCmd,
          m_strRocName, m_strRocPlusText, m_strRocMinusText},
         d);
}

bool CStageController::MoveKnife(double d) {
    return Move({m_dKnifePos, m_bKnifeAuto, m_dKnifeMmPerStep, m_strKnifePlusCmd, m_strKnifeMinusCmd,
          m_strKnifeName, m_strKnifePlusText, m_strKnifeMinusText},
         d);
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
        axis.pos += d;
        if (d == 0.0) return true;
        const std::string& text = d > 0 ? axis.plusText : axis.minusText;
        std::string msg = "Move " + axis.name + " by " + FourDecimals(d);
        if (!text.empty()) msg += " (" + text + ")";
        msg += " to Position " + FourDecimals(axis.pos) + " !";
        if (m_prompt) m_prompt(msg);
        return true;
    }

    // Everything that could refuse the move is settled before the position changes: a move
    // that never goes out must not show up in the bookkeeping.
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
    const std::optional<std::string> cmd = FormatCommand(format, static_cast<int32_t>(steps));
    axis.pos += d;
    // The line reports a failed write in its status texts as well; the move is not retried.
    if (!cmd || !Send(*cmd, false)) {
        m_strLastError = "The " + axis.name + " axis did not move: the command '" +
                         (cmd ? *cmd : format) + "' could not be written to '" + m_strPort + "'.";
        return false;
    }
    return true;
}
