// The virtual test stand for `zonalyze --simulate`: the stepper controller on a pseudo-terminal
// and its camera, as the view's frame source.
#pragma once

#include <memory>
#include <string>

#include "capture/FrameSource.h"
#include "capture/SimCamera.h"
#include "sim/VirtualStage.h"

class CLumetryDoc;

class CSimulatedStand : public CFrameSource {
public:
    CSimulatedStand();

    bool IsOpen() const { return m_stage.IsOpen(); }
    std::string Error() const;
    std::string SlavePath() const { return m_stage.SlavePath(); }

    // The document whose state the virtual tester follows (see GetFrame); not owned.
    void SetDocument(CLumetryDoc* doc);

    // The user at a real stand keeps the knife out of the beam until the mirror has been
    // found (finding it needs the mirror evenly lit); the virtual tester does the same. For a
    // fixed-source tester the source stays where the ROC axis stood when the test began.
    const BITMAPINFOHEADER* GetFrame() override;
    bool IsReady() const override { return m_camera.IsReady(); }
    CSize GetFrameSize() const override { return m_camera.GetFrameSize(); }

    CVirtualStage& Stage() { return m_stage; }
    CSimCamera& Camera() { return m_camera; }

private:
    CVirtualStage m_stage;
    CSimCamera m_camera;
    CLumetryDoc* m_pDoc = nullptr;
    bool m_bTestWasRunning = false;
};
