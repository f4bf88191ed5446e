// What the virtual stand simulates beyond geometric optics and a plain camera: diffraction,
// moving air, the mirror's radius drifting as it cools, and the camera's response.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "CameraResponse.h"
#include "PhaseScreen.h"
#include "WaveRenderer.h"

struct SStandPhysics {
    bool bWaveOptics = false;  // the wave-optics renderer; the geometric one otherwise
    SWaveOptions wave;
    SAirOptions air;           // moving air (wave optics only)
    // The mirror's radius of curvature changes with its temperature at this rate, um per minute
    // (positive: the radius grows), from the moment the stand is set up.
    double dRocDriftUmPerMin = 0.0;
    SCameraResponse camera;

    // Nothing when the stand can simulate this; else what is wrong.
    std::optional<std::string> Check() const {
        if (!air.IsStill() && !bWaveOptics) return "moving air needs the wave-optics renderer";
        if (auto e = CMovingAir::Check(air)) return e;
        if (!std::isfinite(dRocDriftUmPerMin) || dRocDriftUmPerMin < -1000 || dRocDriftUmPerMin > 1000)
            return "the radius's drift must lie between -1000 and 1000 um per minute";
        return CCameraResponse::Check(camera);
    }
};
