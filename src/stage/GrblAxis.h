// One axis of a GRBL board as an axis of the stand: absolute moves in the board's work
// coordinates, done when the board reports Idle at the target.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "GrblStand.h"
#include "StageAxis.h"

class CGrblAxis : public CStageAxisDriver {
public:
    CGrblAxis(std::shared_ptr<CGrblStand> board, char letter, double sign, double feedMmPerMin);
    ~CGrblAxis() override;

    std::string Describe() const override;
    bool Engage(std::string* error) override;
    void Release() override;
    std::optional<double> StartMove(double mm, std::string* error) override;
    EAxisMotion PollMotion(std::string* error) override;

    // Where the board was told to go, in its work coordinates.
    double Target() const { return m_dTarget; }
    // Time a move may take beyond its travel at the feed rate before the axis counts as stuck.
    int m_nMoveSlackMs = 5000;

private:
    EAxisMotion Fail(const std::string& why, std::string* error);

    std::shared_ptr<CGrblStand> m_board;
    char m_cLetter;
    int m_nIndex;
    double m_dSign;
    double m_dFeed;
    bool m_bEngaged = false;
    double m_dTarget = 0.0;
    double m_dEngagedAt = 0.0;  // work position when engaged
    bool m_bMoving = false;
    std::string m_strFailure;
    std::chrono::steady_clock::time_point m_deadline;
};
