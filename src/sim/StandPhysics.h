// What the virtual stand simulates beyond geometric optics and a plain camera: diffraction,
// moving air, the mirror's radius drifting as it cools, and the camera's response.
#pragma once

#include <cmath>
#include <numbers>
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
    // The stand shakes after every move of an axis: the knife's edge swings across the beam by
    // this much (um) at first, at this frequency, dying away with this time constant. Gone
    // (nothing at all) after eight time constants, well inside the classic test's pauses of a
    // second or more.
    double dVibrationUm = 5.0;
    double dVibrationHz = 12.0;
    double dDampingSeconds = 0.1;

    // The knife edge's swing `seconds` after a move, mm.
    double Vibration(double seconds) const {
        if (!(seconds >= 0) || !(dDampingSeconds > 0) || seconds >= 8 * dDampingSeconds) return 0.0;
        return dVibrationUm * 1e-3 * std::exp(-seconds / dDampingSeconds) *
               std::cos(2 * std::numbers::pi * dVibrationHz * seconds);
    }
    // How long the stand takes to settle: until the swing stays within a tenth of a knife step
    // (1/4000 mm).
    double SettleSeconds() const {
        const double tenth = 0.25;  // um
        if (!(dVibrationUm > tenth) || !(dDampingSeconds > 0)) return 0.0;
        return dDampingSeconds * std::log(dVibrationUm / tenth);
    }

    // Nothing when the stand can simulate this; else what is wrong.
    std::optional<std::string> Check() const {
        if (!air.IsStill() && !bWaveOptics) return "moving air needs the wave-optics renderer";
        if (auto e = CMovingAir::Check(air)) return e;
        if (!std::isfinite(dRocDriftUmPerMin) || dRocDriftUmPerMin < -1000 || dRocDriftUmPerMin > 1000)
            return "the radius's drift must lie between -1000 and 1000 um per minute";
        if (!(dVibrationUm >= 0 && dVibrationUm <= 1000) || !(dVibrationHz > 0 && dVibrationHz <= 1000) ||
            !(dDampingSeconds >= 0 && dDampingSeconds <= 10))
            return "the stand's vibration must be 0..1000 um at 0..1000 Hz, damped within 0..10 s";
        return CCameraResponse::Check(camera);
    }
};
