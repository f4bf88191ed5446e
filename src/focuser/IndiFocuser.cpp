/*
 * Drives an INDI focuser by turning a distance in mm into an absolute step target and watching the
 * server's position property until it settles there. Engage must come first: it connects, waits
 * for the property and takes the reported position as the starting target. StartMove then counts
 * from m_nTarget, and PollMotion compares the reported position with it. A failed move leaves its
 * reason in m_strFailure, which blocks further moves until Engage clears it.
 */
#include "IndiFocuser.h"

#include <cmath>

namespace {

constexpr const char* kPosition = "ABS_FOCUS_POSITION";
constexpr const char* kElement = "FOCUS_ABSOLUTE_POSITION";

}  // namespace

CIndiFocuserAxis::CIndiFocuserAxis(SIndiFocuserSettings settings)
    : m_settings(std::move(settings)) {}

CIndiFocuserAxis::~CIndiFocuserAxis() { Release(); }

std::string CIndiFocuserAxis::Describe() const {
    return "INDI focuser '" + m_settings.strDevice + "' at " + m_settings.strHost + ":" +
           std::to_string(m_settings.nPort);
}

bool CIndiFocuserAxis::Engage(std::string* error) {
    // Written as a negation so that NaN is refused too; StartMove divides by this number.
    if (!(m_settings.dStepsPerMm > 0) || !std::isfinite(m_settings.dStepsPerMm)) {
        *error = "the focuser's steps per mm are not a positive number";
        return false;
    }
    // Engaging again drops the old connection and clears the stored failure, which is the way back
    // after a failed move.
    Release();
    m_strFailure.clear();
    m_bMoving = false;
    m_client = std::make_unique<CIndiClient>(m_settings.strHost, m_settings.nPort);
    const std::string& dev = m_settings.strDevice;
    if (!m_client->Connect(error) ||
        !m_client->ConnectDevice(dev, m_settings.nConnectTimeoutMs, error)) {
        m_client.reset();
        return false;
    }
    // The predicate may be handed a null property while none has arrived. Once the wait succeeds,
    // both the property and its element exist, which the dereference and the at() calls below rely
    // on.
    if (!m_client->WaitFor(dev, kPosition,
                           [](const SIndiProperty* p) { return p && p->numbers.count(kElement); },
                           m_settings.nConnectTimeoutMs)) {
        *error = m_client->Lost() ? m_client->LostReason()
                                  : "'" + dev + "' offers no absolute position (" +
                                        std::string(kPosition) + "); is it a focuser?";
        m_client.reset();
        return false;
    }
    const SIndiProperty p = *m_client->Property(dev, kPosition);
    // Targets are whole steps, so a reported 1200.4 starts the count at 1200.
    m_nTarget = std::llround(p.numbers.at(kElement));
    m_dMin = p.ranges.at(kElement).first;
    m_dMax = p.ranges.at(kElement).second;
    return true;
}

void CIndiFocuserAxis::Release() {
    if (m_client) m_client->Disconnect();
    m_client.reset();
    m_bMoving = false;
}

std::optional<double> CIndiFocuserAxis::StartMove(double mm, std::string* error) {
    if (!m_client) {
        *error = Describe() + " is not connected";
        return std::nullopt;
    }
    if (!m_strFailure.empty()) {
        *error = m_strFailure;
        return std::nullopt;
    }
    if (m_client->Lost()) {
        *error = m_client->LostReason();
        return std::nullopt;
    }
    // The focuser moves whole steps: the distance is rounded to the nearest one.
    const double steps = std::round(mm * m_settings.dSign * m_settings.dStepsPerMm);
    // Counted from the last commanded target, not the reported position, so small deviations in
    // the reports do not add up over many moves.
    const double target = static_cast<double>(m_nTarget) + steps;
    // Equal bounds, such as 0..0, are taken as no range given, and then no limit is checked.
    if (m_dMax > m_dMin && (target < m_dMin || target > m_dMax)) {
        *error = "the move to step " + std::to_string(std::llround(target)) +
                 " would leave the focuser's range " + std::to_string(std::llround(m_dMin)) +
                 ".." + std::to_string(std::llround(m_dMax));
        return std::nullopt;
    }
    // A distance under half a step rounds to zero: nothing is sent, and the caller gets 0 as the
    // distance moved.
    if (steps != 0) {
        // The target changes after the send succeeded, so a refused send leaves the next move
        // counting from the old one.
        if (!m_client->SendNumbers(m_settings.strDevice, kPosition, {{kElement, target}}, error))
            return std::nullopt;
        m_nTarget = std::llround(target);
        m_bMoving = true;
        m_deadline = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(m_settings.nMoveTimeoutMs);
    }
    // The distance commanded after rounding, in the caller's direction. With 1000 steps per mm and
    // dSign -1, a request of 0.0126 mm gives -12.6, so -13 steps, and 0.013 mm is returned.
    return steps / m_settings.dStepsPerMm * m_settings.dSign;
}

// Makes the failure stick: later polls and moves report this same reason.
EAxisMotion CIndiFocuserAxis::Fail(const std::string& why, std::string* error) {
    m_strFailure = why;
    m_bMoving = false;
    *error = why;
    return EAxisMotion::Failed;
}

EAxisMotion CIndiFocuserAxis::PollMotion(std::string* error) {
    if (!m_strFailure.empty()) {
        *error = m_strFailure;
        return EAxisMotion::Failed;
    }
    if (!m_bMoving || !m_client) return EAxisMotion::Idle;
    if (m_client->Lost()) return Fail(Describe() + ": " + m_client->LostReason(), error);
    const auto p = m_client->Property(m_settings.strDevice, kPosition);
    if (!p) return Fail(Describe() + " no longer reports its position", error);
    if (p->state == IPS_ALERT)
        return Fail(Describe() + " reported an alert: the move to step " +
                        std::to_string(m_nTarget) + " failed",
                    error);
    const auto at = p->numbers.find(kElement);
    // Within half a step counts as there: for target 500, 499.6 does and 499.5 does not.
    const bool there = at != p->numbers.end() && std::abs(at->second - m_nTarget) < 0.5;
    // Both are needed: the state may still be OK from before the move, and the position may match
    // while the motor is still busy.
    if (p->state == IPS_OK && there) {
        m_bMoving = false;
        return EAxisMotion::Idle;
    }
    // Tested last, so a move found finished at this poll succeeds even when the deadline has
    // passed.
    if (std::chrono::steady_clock::now() > m_deadline)
        return Fail(Describe() + " did not reach step " + std::to_string(m_nTarget) + " within " +
                        std::to_string(m_settings.nMoveTimeoutMs / 1000) + " s",
                    error);
    return EAxisMotion::Moving;
}

std::optional<double> CIndiFocuserAxis::Position() const {
    if (!m_client) return std::nullopt;
    return m_client->Number(m_settings.strDevice, kPosition, kElement);
}
