// An axis of the stand that is driven by a device of its own rather than by the stepper
// controller's command lines: a G-code board, a motor focuser behind an INDI server. Such a
// device is handed to the stage controller from outside, so the controller links none of
// their libraries. Unlike the stepper controller, these devices say when a move is done.
#pragma once

#include <optional>
#include <string>

enum class EAxisMotion {
    Idle,    // the last move is done (or none was asked for)
    Moving,  // the device still moves
    Failed,  // the move cannot finish: an alarm, a timeout, the device gone
};

class CStageAxisDriver {
public:
    virtual ~CStageAxisDriver() = default;

    // What moves the axis, in a few words ("GRBL board on /dev/ttyUSB0, axis X").
    virtual std::string Describe() const = 0;
    // Takes the device for the axis as it turns automatic: connects, checks it is ready. False
    // with *error saying why the axis cannot be driven.
    virtual bool Engage(std::string* error) = 0;
    // The axis turns manual: the device is let go (a move under way is not stopped).
    virtual void Release() = 0;
    // Starts a move by mm (positive: ROC away from the mirror, knife brighter). Returns the
    // distance the device was told to travel, which differs from mm by its resolution (whole
    // focuser steps, a G-code line's decimals); nothing, with *error, when nothing was sent.
    virtual std::optional<double> StartMove(double mm, std::string* error) = 0;
    // Where the last move stands. Failed comes with *error naming the cause; the axis then
    // stays failed until it is engaged again.
    virtual EAxisMotion PollMotion(std::string* error) = 0;
};
