// The virtual test stand's camera: each frame is the shadowgram for where the virtual stage's
// axes stand at that moment.
#pragma once

#include <memory>
#include <vector>

#include "FrameSource.h"
#include "LevelScaling.h"
#include "sim/GaussianSource.h"
#include "sim/GreyDib.h"
#include "sim/ShadowgramRenderer.h"
#include "sim/StandPhysics.h"
#include "sim/VirtualStage.h"

class CSimCamera : public CFrameSource {
public:
    // The default configuration is the 150 mm f/8 paraboloid with a moving-source tester. A
    // fixed source is placed where the stage's ROC axis stands now (see FixSourceHere).
    // `physics` adds diffraction, air, the radius's drift and the camera's response.
    explicit CSimCamera(CVirtualStand& stage, const RenderConfig& config = RenderConfig(),
                        const SStandPhysics& physics = SStandPhysics());

    // True while the configuration can be rendered (Error() says why not).
    bool IsReady() const override { return !m_strError; }
    // Polls the stage, then renders a fresh exposure for its axis positions: a 24-bit frame
    // DIB, valid until the next call. Null when not ready.
    const BITMAPINFOHEADER* GetFrame() override;
    CSize GetFrameSize() const override;

    const std::optional<std::string>& Error() const { return m_strError; }

    // The blade out of the beam (the mirror evenly lit, as finding the mirror needs), or back
    // in at the knife axis's position.
    void SetKnifeWithdrawn(bool withdrawn) { m_bWithdrawn = withdrawn; }
    bool KnifeWithdrawn() const { return m_bWithdrawn; }

    // Fixed-source tester: the source stays where the ROC axis stood when the test began.
    // This puts it where the axis stands now; the desktop program calls it as a test starts.
    void FixSourceHere() { m_dFixedSource = m_stage.RocPosition(); }
    // The tester type can change between tests (the parameter dialog's check box).
    void SetMovingSource(bool moving) { m_bMovingSource = moving; }
    bool MovingSource() const { return m_bMovingSource; }
    void SetFixedSourcePosition(double mm) { m_dFixedSource = mm; }
    double FixedSourcePosition() const { return m_dFixedSource; }

    // Where the tester's parts stand for the next frame.
    SStandState StandState() const;

    const CShadowgramRenderer& Renderer() const { return m_renderer; }
    const SStandPhysics& Physics() const { return m_physics; }
    int FramesRendered() const { return m_nFrames; }
    // Frames whose phase was steeper than the wave renderer's finest grid holds: their pictures
    // are not to be trusted (SWaveOptions::nMaxOversampling).
    int UndersampledFrames() const { return m_nUndersampled; }

    // The stand's clock: seconds since it was set up. Each frame takes the camera's frame
    // interval (a second: one frame a tick, unless told otherwise); the air drifts and the
    // mirror's radius changes with it.
    double Time() const { return m_dTime; }
    void SetFrameInterval(double seconds) { m_dFrameInterval = seconds; }
    void SetTime(double seconds) { m_dTime = seconds; }
    double FrameInterval() const { return m_dFrameInterval; }
    // How far the mirror's radius has moved by now, mm.
    double RocDrift() const { return m_physics.dRocDriftUmPerMin * 1e-3 / 60 * m_dTime; }
    // The stand's time to settle after a move (SStandPhysics::SettleSeconds).
    double SettleSeconds() const { return m_physics.SettleSeconds(); }

private:
    CVirtualStand& m_stage;
    CShadowgramRenderer m_renderer;
    SStandPhysics m_physics;
    std::optional<std::string> m_strError;
    std::unique_ptr<CWaveRenderer> m_pWave;
    int m_nUndersampled = 0;
    std::unique_ptr<CMovingAir> m_pAir;
    CCameraResponse m_response;
    CGaussianSource m_random;
    // The camera's levels of a frame with a response, and their way into the frame.
    SRawFrame m_raw;
    bool ToFrame(int width, int height);
    double m_dTime = 0.0;
    double m_dFrameInterval = 1.0;
    // Where the axes stood at the last frame, and the clock when they were last seen to have
    // moved: the stand shakes from then on.
    double m_dLastRoc = 0.0, m_dLastKnife = 0.0;
    double m_dLastMove = -1e9;
    bool m_bWithdrawn = false;
    bool m_bMovingSource = true;
    double m_dFixedSource = 0.0;
    CGreyDib m_dib;
    int m_nFrames = 0;
};
