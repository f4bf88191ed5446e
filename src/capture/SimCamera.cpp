#include "SimCamera.h"

CSimCamera::CSimCamera(CVirtualStand& stage, const RenderConfig& config)
    : m_stage(stage),
      m_renderer(config),
      m_bMovingSource(config.bMovingSource),
      m_dFixedSource(stage.RocPosition()) {}

SStandState CSimCamera::StandState() const {
    SStandState s;
    s.dKnife = m_stage.RocPosition();
    s.dKnifeEdge = m_stage.KnifePosition();
    s.dSource = m_bMovingSource ? s.dKnife : m_dFixedSource;
    s.bKnifeWithdrawn = m_bWithdrawn;
    return s;
}

const BITMAPINFOHEADER* CSimCamera::GetFrame() {
    if (!IsReady()) return nullptr;
    m_stage.Poll();
    if (!m_renderer.RenderDib(StandState(), m_dib)) return nullptr;
    ++m_nFrames;
    return m_dib.Header();
}

CSize CSimCamera::GetFrameSize() const {
    if (!IsReady()) return {};
    return {m_renderer.Config().nWidth, m_renderer.Config().nHeight};
}
