// What moves the stand's axes, as the port dialog or the command line chose it: the stepper
// controller's command lines or a GRBL board on the serial port, and optionally an INDI
// focuser as the ROC axis. The drivers are handed to the document's stage controller.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "focuser/IndiFocuser.h"

class CStageController;
class CGrblStand;

struct SStandChoice {
    bool bGrbl = false;  // the port holds a GRBL board, its X the ROC and Y the knife
    std::optional<SIndiFocuserSettings> rocFocuser;
};

// "Focuser Simulator@localhost:7624" and steps per mm into the focuser's settings; nothing
// for a text that names no device or a scale that is not positive.
std::optional<SIndiFocuserSettings> FocuserSettings(const std::string& address, double stepsPerMm);

// Gives the stage controller the choice's drivers; returns the board it drives (null for the
// stepper controller), which lives as long as the controller holds its axes.
std::shared_ptr<CGrblStand> AttachStandDrivers(CStageController& stage, const std::string& port,
                                               const SStandChoice& choice);
