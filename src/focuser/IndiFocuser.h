// A motor focuser behind an INDI server as an axis of the stand (usually ROC: a focuser on a
// rail moves the tester). It knows absolute positions in steps; the user says how many steps
// make a millimetre. A move is done when the driver reports the position property settled at
// the target; an alert, a timeout or the server going away fails it. The INDI library is
// linked here and in the capture layer only: the stage controller gets this axis from outside.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/IndiClient.h"
#include "stage/StageAxis.h"

struct SIndiFocuserSettings {
    std::string strDevice = "Focuser Simulator";
    std::string strHost = "localhost";
    unsigned nPort = CIndiClient::kDefaultPort;
    double dStepsPerMm = 1000.0;
    // -1 when the focuser's outward steps take the tester nearer to the mirror.
    double dSign = 1.0;
    // The longest one move may take.
    int nMoveTimeoutMs = 30000;
    int nConnectTimeoutMs = 10000;
};

class CIndiFocuserAxis : public CStageAxisDriver {
public:
    explicit CIndiFocuserAxis(SIndiFocuserSettings settings);
    ~CIndiFocuserAxis() override;

    std::string Describe() const override;
    bool Engage(std::string* error) override;
    void Release() override;
    std::optional<double> StartMove(double mm, std::string* error) override;
    EAxisMotion PollMotion(std::string* error) override;

    // The focuser's position in steps, as last reported; nothing before Engage.
    std::optional<double> Position() const;
    int64_t Target() const { return m_nTarget; }
    const SIndiFocuserSettings& Settings() const { return m_settings; }

private:
    EAxisMotion Fail(const std::string& why, std::string* error);

    SIndiFocuserSettings m_settings;
    std::unique_ptr<CIndiClient> m_client;
    int64_t m_nTarget = 0;
    double m_dMin = 0, m_dMax = 0;
    bool m_bMoving = false;
    std::string m_strFailure;
    std::chrono::steady_clock::time_point m_deadline;
};
