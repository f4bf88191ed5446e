/*
 * Drives one axis of a shared GRBL board, turning relative moves into absolute targets in work
 * coordinates. Engage acquires the board and takes its reported position as the starting target;
 * each StartMove adds to that target, sends it and sets a deadline; PollMotion then compares the
 * board's reports with the target until it is reached or the deadline passes. A failure found
 * while polling is kept and blocks further moves until Engage succeeds again.
 */
#include "GrblAxis.h"

#include <charconv>
#include <cmath>

namespace {

// G-code lines carry four decimals: a tenth of a micrometre, finer than any stepper's step.
double FourDecimals(double mm) { return std::round(mm * 1e4) / 1e4; }

// A length for a message, as the G-code line writes it (the C locale's decimal point).
std::string Mm(double mm) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, mm, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

}  // namespace

// A sign that is not negative, zero included, counts as +1. An unknown letter or a bad feed rate
// is not refused here but in Engage, which can return an error text.
CGrblAxis::CGrblAxis(std::shared_ptr<CGrblStand> board, char letter, double sign,
                     double feedMmPerMin)
    : m_board(std::move(board)),
      m_cLetter(letter),
      m_nIndex(CGrblStand::AxisIndex(letter)),
      m_dSign(sign < 0 ? -1.0 : 1.0),
      m_dFeed(feedMmPerMin) {}

CGrblAxis::~CGrblAxis() { Release(); }

std::string CGrblAxis::Describe() const {
    return "GRBL board on " + m_board->Port() + ", axis " + std::string(1, m_cLetter);
}

bool CGrblAxis::Engage(std::string* error) {
    if (m_nIndex < 0) {
        *error = std::string("the G-code board has no axis '") + m_cLetter + "' (X, Y or Z)";
        return false;
    }
    if (!(m_dFeed > 0) || !std::isfinite(m_dFeed)) {
        *error = "the feed rate of the G-code board's axis is not a positive number";
        return false;
    }
    // The board is acquired once however often Engage is called, so that the single Unacquire in
    // Release balances it.
    if (!m_bEngaged) {
        if (!m_board->Acquire(error)) return false;
        m_bEngaged = true;
    }
    std::string why;
    const auto status = m_board->QueryStatus(&why);
    if (!status) {
        *error = why;
        Release();
        return false;
    }
    if (status->strState.rfind("Alarm", 0) == 0) {
        *error = "the G-code board on " + m_board->Port() + " is in alarm and locked" +
                 (m_board->LastAlarm().empty() ? "" : " (" + m_board->LastAlarm() + ")") +
                 "; home it ($H) or unlock it ($X) first";
        Release();
        return false;
    }
    m_dTarget = FourDecimals(status->work[static_cast<size_t>(m_nIndex)]);
    m_dEngagedAt = m_dTarget;
    m_bMoving = false;
    m_strFailure.clear();
    return true;
}

void CGrblAxis::Release() {
    if (!m_bEngaged) return;
    m_bEngaged = false;
    m_board->Unacquire();
}

std::optional<double> CGrblAxis::StartMove(double mm, std::string* error) {
    if (!m_bEngaged) {
        *error = "the G-code board's axis " + std::string(1, m_cLetter) + " is not engaged";
        return std::nullopt;
    }
    if (!m_strFailure.empty()) {
        *error = m_strFailure;
        return std::nullopt;
    }
    // Counts from the last commanded target, not from the reported position, so the rounding of
    // the reports does not build up over many moves.
    const double target = FourDecimals(m_dTarget + m_dSign * mm);
    const size_t i = static_cast<size_t>(m_nIndex);
    const SGrblSettings& s = m_board->Settings();
    if (const auto& travel = s.maxTravelMm[i]) {
        // With soft limits on, GRBL's machine space runs from 0 at the home switch to minus the
        // travel, and a target outside it raises ALARM:2. Without them the board does not know
        // where its ends are: a move that would take the axis farther from where it was
        // engaged than its whole travel cannot be right.
        const double wco = m_board->LastStatus() ? m_board->LastStatus()->machine[i] -
                                                       m_board->LastStatus()->work[i]
                                                 : 0.0;
        // From work to machine coordinates: at machine -50 and work 10 the offset is -60, so a
        // target of 65 becomes 5, past the home switch, and is refused under soft limits.
        const double machine = target + wco;
        const bool outside = s.bSoftLimits ? (machine > 1e-4 || machine < -*travel - 1e-4)
                                           : std::abs(target - m_dEngagedAt) > *travel + 1e-4;
        if (outside) {
            *error = "the move to " + Mm(target) + " mm on axis " +
                     std::string(1, m_cLetter) + " would leave the board's travel of " +
                     Mm(*travel) + " mm ($13" + std::to_string(m_nIndex) + ")";
            return std::nullopt;
        }
    }
    if (!m_board->MoveTo(m_nIndex, target, m_dFeed, error)) return std::nullopt;
    // The distance after rounding, back in the caller's direction: from 0 with sign -1, a request
    // of 0.12341 gives the target -0.1234 and returns 0.1234.
    const double moved = m_dSign * (target - m_dTarget);
    // The deadline allows twice the time at the feed rate plus the slack: 10 mm at 300 mm/min
    // takes 2 s, so with the default slack it lies 4000 + 5000 ms ahead.
    const double seconds = std::abs(target - m_dTarget) / (m_dFeed / 60.0);
    m_deadline = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(static_cast<int64_t>(2000.0 * seconds) + m_nMoveSlackMs);
    m_dTarget = target;
    m_bMoving = true;
    return moved;
}

EAxisMotion CGrblAxis::Fail(const std::string& why, std::string* error) {
    m_strFailure = why;
    m_bMoving = false;
    *error = why;
    return EAxisMotion::Failed;
}

EAxisMotion CGrblAxis::PollMotion(std::string* error) {
    if (!m_strFailure.empty()) {
        *error = m_strFailure;
        return EAxisMotion::Failed;
    }
    if (!m_bMoving) return EAxisMotion::Idle;
    std::string why;
    const auto status = m_board->QueryStatus(&why);
    // Looked at before the status, so that an alarm is named even when the query itself failed.
    if (!m_board->LastAlarm().empty())
        return Fail("the G-code board on " + m_board->Port() + " raised " + m_board->LastAlarm(),
                    error);
    if (!status) return Fail(why, error);
    if (status->strState.rfind("Alarm", 0) == 0)
        return Fail("the G-code board on " + m_board->Port() + " is in alarm", error);
    const size_t i = static_cast<size_t>(m_nIndex);
    // Reports carry three decimals; a step of the board may be coarser still.
    double tolerance = 0.0015;
    // At 250 steps per mm one step is 0.004 mm, which replaces the 0.0015; at 1000 it is 0.001 and
    // the 0.0015 stands.
    if (const auto& steps = m_board->Settings().stepsPerMm[i]; steps && *steps > 0)
        tolerance = std::max(tolerance, 1.0 / *steps);
    const bool there = std::abs(status->work[i] - m_dTarget) <= tolerance;
    // Idle away from the target does not finish the move; polling goes on until the deadline turns
    // it into a failure.
    if (status->strState == "Idle" && there) {
        m_bMoving = false;
        return EAxisMotion::Idle;
    }
    if (std::chrono::steady_clock::now() > m_deadline) {
        return Fail("the G-code board's axis " + std::string(1, m_cLetter) +
                        " did not reach " + Mm(m_dTarget) + " mm in time (it is " +
                        status->strState + " at " + Mm(status->work[i]) + " mm)",
                    error);
    }
    return EAxisMotion::Moving;
}
