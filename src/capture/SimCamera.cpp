#include "SimCamera.h"

CSimCamera::CSimCamera(CVirtualStage& stage, const RenderConfig& config,
                       const SStandPhysics& physics)
    : m_stage(stage),
      m_renderer(config),
      m_physics(physics),
      m_strError(m_renderer.Error()),
      m_response(physics.camera),
      m_random(config.nSeed),
      m_nMoves(int64_t{stage.RocMoves()} + stage.KnifeMoves()),
      m_bMovingSource(config.bMovingSource),
      m_dFixedSource(stage.RocPosition()) {
    if (!m_strError) m_strError = physics.Check();
    if (m_strError) return;
    if (physics.bWaveOptics) {
        m_pWave = std::make_unique<CWaveRenderer>(config, physics.wave);
        m_strError = m_pWave->Error();
    }
    if (!physics.air.IsStill()) {
        m_pAir = std::make_unique<CMovingAir>(physics.air, config.mirror.dDiameter);
        if (m_pWave) m_pWave->SetAir(m_pAir.get());
    }
}

SStandState CSimCamera::StandState() const {
    SStandState s;
    s.dKnife = m_stage.RocPosition();
    s.dKnifeEdge = m_stage.KnifePosition();
    s.dSource = m_bMovingSource ? s.dKnife : m_dFixedSource;
    s.bKnifeWithdrawn = m_bWithdrawn;
    // The mirror's radius growing by dR is, to first order, the tester moving dR nearer to it:
    // every zone's null moves by dR (and by K dR z / R more, a part in 10^6).
    const double drift = RocDrift();
    s.dKnife -= drift;
    s.dSource -= drift;
    s.dKnifeEdge += m_physics.Vibration(m_dTime - m_dLastMove);
    return s;
}

const BITMAPINFOHEADER* CSimCamera::GetFrame() {
    if (!IsReady()) return nullptr;
    m_stage.Poll();
    const int64_t moves = int64_t{m_stage.RocMoves()} + m_stage.KnifeMoves();
    if (moves != m_nMoves) {
        m_nMoves = moves;
        m_dLastMove = m_dTime;
    }
    if (m_pAir) m_pAir->SetTime(m_dTime);
    const SStandState state = StandState();
    m_dTime += m_dFrameInterval;
    if (!m_pWave && m_physics.camera.IsPlain()) {
        if (!m_renderer.RenderDib(state, m_dib)) return nullptr;
    } else {
        const RenderConfig& c = m_renderer.Config();
        const std::vector<float>& mean = m_pWave ? m_pWave->MeanLevels(state) : m_renderer.MeanLevels(state);
        if (!m_response.Expose(mean.data(), c.nWidth, c.nHeight, c.dReadNoise,
                               c.dElectronsPerLevel, m_random, m_dib, nullptr))
            return nullptr;
    }
    ++m_nFrames;
    return m_dib.Header();
}

CSize CSimCamera::GetFrameSize() const {
    if (!IsReady()) return {};
    return {m_renderer.Config().nWidth, m_renderer.Config().nHeight};
}
