#include "SimulatedStand.h"

#include "doc/LumetryDoc.h"

namespace {
// The default mirror's centre of curvature, and a start half a millimetre inside it, where the
// automatic test's default 100 steps of 0.05 mm pass every zone's null.
RenderConfig SimConfig() {
    return RenderConfig();
}
}  // namespace

CSimulatedStand::CSimulatedStand() : m_camera(m_stage, SimConfig()) {
    m_stage.SetRocPosition(SimConfig().mirror.dRoc - 0.5);
    m_stage.SetKnifePosition(0.0);
    m_camera.SetKnifeWithdrawn(true);
}

std::string CSimulatedStand::Error() const {
    if (!m_stage.IsOpen()) return m_stage.Error();
    if (const auto& error = m_camera.Error()) return *error;
    return {};
}

void CSimulatedStand::SetDocument(CLumetryDoc* doc) {
    m_pDoc = doc;
    if (!doc) return;
    // The stand knows where its ROC axis stands: the ROC input offers that.
    if (doc->m_pStage) doc->m_pStage->m_dRocPos = m_stage.RocPosition();
    m_bTestWasRunning = doc->m_bTestRunning;
}

const BITMAPINFOHEADER* CSimulatedStand::GetFrame() {
    if (m_pDoc) {
        m_camera.SetKnifeWithdrawn(!m_pDoc->m_bMirrorFound);
        m_camera.SetMovingSource(m_pDoc->m_bMovingSource);
        if (m_pDoc->m_bTestRunning && !m_bTestWasRunning) m_camera.FixSourceHere();
        m_bTestWasRunning = m_pDoc->m_bTestRunning;
    }
    return m_camera.GetFrame();
}
