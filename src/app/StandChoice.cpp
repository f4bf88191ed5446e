#include "StandChoice.h"

#include <cmath>

#include "capture/IndiCamera.h"
#include "stage/GrblStand.h"
#include "stage/StageController.h"

namespace {
// The board's feed for the stand's moves: a 0.05 mm ROC step and a knife step take well under
// a tick at GRBL's default acceleration.
constexpr double kGrblFeedMmPerMin = 100.0;
}  // namespace

std::optional<SIndiFocuserSettings> FocuserSettings(const std::string& address, double stepsPerMm) {
    const auto a = ParseIndiAddress("indi:" + address);
    if (!a || !(stepsPerMm > 0) || !std::isfinite(stepsPerMm)) return std::nullopt;
    SIndiFocuserSettings s;
    s.strDevice = a->strDevice;
    s.strHost = a->strHost;
    s.nPort = a->nPort;
    s.dStepsPerMm = stepsPerMm;
    return s;
}

std::shared_ptr<CGrblStand> AttachStandDrivers(CStageController& stage, const std::string& port,
                                               const SStandChoice& choice) {
    std::shared_ptr<CGrblStand> board;
    if (choice.bGrbl && !port.empty()) {
        board = std::make_shared<CGrblStand>(port);
        board->SetStatusSink([&stage](const std::string& text, bool error) {
            if (stage.m_status) stage.m_status(text, error);
        });
        stage.SetRocDriver(board->Axis('X', +1, kGrblFeedMmPerMin));
        stage.SetKnifeDriver(board->Axis('Y', +1, kGrblFeedMmPerMin));
        // The stepper controller's line is not used: the board has the port.
        stage.m_strPort.clear();
    }
    if (choice.rocFocuser) stage.SetRocDriver(std::make_shared<CIndiFocuserAxis>(*choice.rocFocuser));
    return board;
}
