#include "SimCamera.h"

#include <algorithm>

CSimCamera::CSimCamera(CVirtualStand& stage, const RenderConfig& config,
                       const SStandPhysics& physics)
    : m_stage(stage),
      m_renderer(config),
      m_physics(physics),
      m_strError(m_renderer.Error()),
      m_response(physics.camera),
      m_random(config.nSeed),
      m_dLastRoc(stage.RocPosition()),
      m_dLastKnife(stage.KnifePosition()),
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
    if (m_stage.RocPosition() != m_dLastRoc || m_stage.KnifePosition() != m_dLastKnife) {
        m_dLastRoc = m_stage.RocPosition();
        m_dLastKnife = m_stage.KnifePosition();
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
        if (m_pWave && m_pWave->Grid().bUndersampled) ++m_nUndersampled;
        if (!m_response.Expose(mean.data(), c.nWidth, c.nHeight, c.dReadNoise,
                               c.dElectronsPerLevel, m_random, m_raw.samples, nullptr) ||
            !ToFrame(c.nWidth, c.nHeight))
            return nullptr;
    }
    ++m_nFrames;
    return m_dib.Header();
}

CSize CSimCamera::GetFrameSize() const {
    if (!IsReady()) return {};
    return {m_renderer.Config().nWidth, m_renderer.Config().nHeight};
}

bool CSimCamera::ToFrame(int width, int height) {
    const int bits = m_physics.camera.nBits;
    if (bits == 8) {
        if (!m_dib.Prepare(width, height)) return false;
        // Rows are stored bottom-up: picture row y is stored row height - 1 - y.
        for (int y = 0; y < height; ++y) {
            const uint16_t* in = m_raw.samples.data() + static_cast<size_t>(y) * width;
            uint8_t* out = m_dib.StoredRow(height - 1 - y);
            for (int x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = static_cast<uint8_t>(in[x]);
        }
        return true;
    }
    // A deeper camera's counts reach the 8-bit frame as a real one's do (LevelScaling.h): its
    // whole range on 0..255, the fraction of a level dithered. The raw frame's rows run bottom
    // first, as the camera's FITS frames do.
    m_raw.nWidth = width;
    m_raw.nHeight = height;
    m_raw.nPlanes = 1;
    m_raw.nBitPix = 16;
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(m_raw.samples.begin() + static_cast<ptrdiff_t>(y) * width,
                         m_raw.samples.begin() + static_cast<ptrdiff_t>(y + 1) * width,
                         m_raw.samples.begin() + static_cast<ptrdiff_t>(height - 1 - y) * width);
    return ScaleToDib(m_raw, SLevelWindow::FullRange(bits), static_cast<uint32_t>(m_nFrames + 1), m_dib);
}
