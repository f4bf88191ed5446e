#include "SimulatedStand.h"

#include <algorithm>

#include "doc/LumetryDoc.h"
#include "sim/ShadowgramRenderer.h"

RenderConfig CSimulatedStand::ConfigForSize(int width, int height) {
    RenderConfig c;
    const double sx = static_cast<double>(width) / kDefaultWidth;
    const double sy = static_cast<double>(height) / kDefaultHeight;
    c.nWidth = width;
    c.nHeight = height;
    c.dCenterX *= sx;
    c.dCenterY *= sy;
    // The disc stays round and inside the picture whichever side grew less.
    c.dRadiusPx *= std::min(sx, sy);
    return c;
}

// The default mirror's centre of curvature, and a start half a millimetre inside it, where the
// automatic test's default 100 steps of 0.05 mm pass every zone's null.
CSimulatedStand::CSimulatedStand(int width, int height, bool grbl,
                                 const SStandPhysics& physics)
    : m_pBoard(grbl ? std::make_unique<CVirtualGrbl>() : nullptr),
      m_pCamera(std::make_unique<CSimCamera>(Stand(), ConfigForSize(width, height), physics)) {
    const double start = Config().mirror.dRoc - 0.5;
    m_stage.SetRocPosition(start);
    m_stage.SetKnifePosition(0.0);
    if (m_pBoard) {
        m_pBoard->SetRocPosition(start);
        m_pBoard->SetKnifePosition(0.0);
    }
    m_pCamera->SetKnifeWithdrawn(true);
}

std::string CSimulatedStand::Error() const {
    if (m_pBoard && !m_pBoard->IsOpen()) return m_pBoard->Error();
    if (!m_stage.IsOpen()) return m_stage.Error();
    if (const auto& error = m_pCamera->Error()) return *error;
    return {};
}

bool CSimulatedStand::Reconfigure(const RenderConfig& config, std::string* error) {
    if (const auto why = CShadowgramRenderer::Check(config)) {
        if (error) *error = "The virtual camera cannot take these settings: " + *why + ".";
        return false;
    }
    // The stand's physics and its clock go on as they were.
    auto camera = std::make_unique<CSimCamera>(Stand(), config, m_pCamera->Physics());
    camera->SetTime(m_pCamera->Time());
    camera->SetKnifeWithdrawn(m_pCamera->KnifeWithdrawn());
    camera->SetMovingSource(m_pCamera->MovingSource());
    camera->SetFixedSourcePosition(m_pCamera->FixedSourcePosition());
    m_pCamera = std::move(camera);
    return true;
}

void CSimulatedStand::SetDocument(CLumetryDoc* doc) {
    m_pDoc = doc;
    if (!doc) return;
    // The stand knows where its ROC axis stands: the ROC input offers that.
    if (doc->m_pStage) doc->m_pStage->m_dRocPos = Stand().RocPosition();
    doc->m_sampling.dSettleSeconds = m_pCamera->SettleSeconds();
    m_bTestWasRunning = doc->m_bTestRunning;
}

const BITMAPINFOHEADER* CSimulatedStand::GetFrame() {
    if (m_pDoc) {
        m_pCamera->SetKnifeWithdrawn(!m_pDoc->m_bMirrorFound);
        m_pCamera->SetMovingSource(m_pDoc->m_bMovingSource);
        if (m_pDoc->m_bTestRunning && !m_bTestWasRunning) {
            m_pCamera->FixSourceHere();
            // With diffraction on the stand the program knows the slit, as a user does: the
            // readings then carry the test's diffraction limit in their sigma.
            m_pDoc->m_tester.dSlitWidth = m_pCamera->Physics().bWaveOptics ? Config().dSlitWidth : 0.0;
        }
        m_bTestWasRunning = m_pDoc->m_bTestRunning;
        // A tick is a second of the stand's time, or one of the camera's frames.
        m_pCamera->SetFrameInterval(m_pDoc->m_sampling.TickSeconds());
    }
    return m_pCamera->GetFrame();
}
