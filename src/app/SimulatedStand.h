// The virtual test stand for `zonalyze --simulate`: the stepper controller on a pseudo-terminal
// and its camera, as the view's frame source.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "StandHand.h"
#include "capture/FrameSource.h"
#include "capture/SimCamera.h"
#include "sim/VirtualGrbl.h"
#include "sim/VirtualStage.h"

class CLumetryDoc;

class CSimulatedStand : public CFrameSource, public CStandHand {
public:
    // The picture sizes the dialogs offer, common cameras' up to 4K; one in use that is none
    // of them is offered beside them.
    static constexpr std::pair<int, int> kCommonSizes[] = {
        {320, 240},  {640, 480},   {800, 600},   {1024, 768}, {1280, 720},
        {1280, 960}, {1600, 1200}, {1920, 1080}, {2592, 1944}, {3840, 2160}};
    // A picture size as one number, for a combo box's data.
    static constexpr int SizeKey(int width, int height) { return width * 65536 + height; }

    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;
    // Picture sizes the virtual camera takes (the mirror must stay big enough to scan).
    static constexpr int kMinWidth = 160, kMinHeight = 120;
    static constexpr int kMaxWidth = 4096, kMaxHeight = 4096;

    // grbl: the stand is a virtual GRBL board (X the ROC, Y the knife) instead of the stepper
    // controller; the camera follows whichever it is.
    explicit CSimulatedStand(int width = kDefaultWidth, int height = kDefaultHeight,
                             bool grbl = false, const SStandPhysics& physics = SStandPhysics());

    // The camera's settings for a picture of width x height: the mirror's centre and radius in
    // pixels scale with the picture, from where they sit in the default 640 x 480.
    static RenderConfig ConfigForSize(int width, int height);

    bool IsOpen() const { return m_pBoard ? m_pBoard->IsOpen() : m_stage.IsOpen(); }
    std::string Error() const;
    std::string SlavePath() const { return m_pBoard ? m_pBoard->SlavePath() : m_stage.SlavePath(); }
    bool IsGrbl() const { return m_pBoard != nullptr; }

    // The document whose state the virtual tester follows (see GetFrame); not owned. Its
    // sampling plan takes the stand's settling time.
    void SetDocument(CLumetryDoc* doc);

    // The user at a real stand keeps the knife out of the beam until the mirror has been
    // found (finding it needs the mirror evenly lit); the virtual tester does the same. For a
    // fixed-source tester the source stays where the ROC axis stood when the test began.
    const BITMAPINFOHEADER* GetFrame() override;
    bool IsReady() const override { return m_pCamera->IsReady(); }
    CSize GetFrameSize() const override { return m_pCamera->GetFrameSize(); }

    // The camera's settings now, and new ones (the Format and Source dialogs): false with the
    // reason, the camera unchanged, for settings that cannot be rendered. The tester keeps its
    // state (knife out or in, where a fixed source stands).
    const RenderConfig& Config() const { return m_pCamera->Renderer().Config(); }
    bool Reconfigure(const RenderConfig& config, std::string* error);

    // A manual axis on the virtual stand: what the user confirms, the stand carries out.
    void MoveRocByHand(double mm) override { m_stage.SetRocPosition(m_stage.RocPosition() + mm); }
    void MoveKnifeByHand(double mm) override {
        m_stage.SetKnifePosition(m_stage.KnifePosition() + mm);
    }

    CVirtualStage& Stage() { return m_stage; }
    // What the camera sees: the stepper stage or the board.
    CVirtualStand& Stand() { return m_pBoard ? static_cast<CVirtualStand&>(*m_pBoard) : m_stage; }
    CSimCamera& Camera() { return *m_pCamera; }

private:
    CVirtualStage m_stage;
    std::unique_ptr<CVirtualGrbl> m_pBoard;
    std::unique_ptr<CSimCamera> m_pCamera;
    CLumetryDoc* m_pDoc = nullptr;
    bool m_bTestWasRunning = false;
};
