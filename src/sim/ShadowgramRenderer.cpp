#include "ShadowgramRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxSide = 8192;

// Transverse coordinate, at the knife's longitudinal position, of the ray that leaves the
// source's centre, meets the mirror at (x, h, surface p) and is reflected by its normal. The
// reflected ray stays in the meridional plane; the blade cuts only its component along x.
inline double KnifeCoordinate(double x, double h, const SSurfacePoint& p, double knife,
                              double source) {
    const SReflectedRay ray = ReflectRay(h, p, source);
    // The ray's radial coordinate at the knife, over h: 1 + (L - z) * radialPerH / axial.
    return x * (1 + (knife - p.dSag) * ray.dRadialPerH / ray.dAxial);
}

// The uncut part of a slit's image of width w whose centre falls at u, for a blade over u > k.
inline double SlitPassed(double u, double edge, double width) {
    const double b = 0.5 - (u - edge) / width;
    return b < 0 ? 0.0 : (b > 1 ? 1.0 : b);
}

}  // namespace

CShadowgramRenderer::CShadowgramRenderer(const RenderConfig& config)
    : m_config(config), m_optics(config.mirror), m_strError(Check(config)),
      m_noise(config.nSeed) {
    if (!m_strError) PrecomputeGeometry();
}

std::optional<std::string> CShadowgramRenderer::Check(const RenderConfig& c) {
    if (auto e = CMirrorOptics::Check(c.mirror)) return e;
    if (!(c.dSlitWidth > 0) || !std::isfinite(c.dSlitWidth))
        return "the slit width must be a positive number of mm";
    if (c.nWidth < 1 || c.nHeight < 1 || c.nWidth > kMaxSide || c.nHeight > kMaxSide)
        return "the frame size must be 1 to 8192 pixels each way";
    if (!(c.dRadiusPx > 0) || !std::isfinite(c.dRadiusPx) || !std::isfinite(c.dCenterX) ||
        !std::isfinite(c.dCenterY))
        return "the mirror's centre and radius in the picture must be numbers, the radius > 0";
    if (!(c.dFullLevel > 0 && c.dFullLevel <= 255) ||
        !(c.dBackground >= 0 && c.dBackground < c.dFullLevel))
        return "the mirror's level must be 1..255 and the background below it";
    if (!(c.dReadNoise >= 0) || !std::isfinite(c.dReadNoise) || !(c.dElectronsPerLevel >= 0) ||
        !std::isfinite(c.dElectronsPerLevel))
        return "the noise settings must be numbers >= 0";
    return std::nullopt;
}

void CShadowgramRenderer::PrecomputeGeometry() {
    const RenderConfig& c = m_config;
    const double scale = c.MmPerPixel();
    const double rim = m_optics.Radius();
    const double reach = c.dRadiusPx + (c.bSoftRim ? 0.5 : 0.0);
    const int y0 = std::max(0, static_cast<int>(std::floor(c.dCenterY - reach)));
    const int y1 = std::min(c.nHeight - 1, static_cast<int>(std::ceil(c.dCenterY + reach)));
    const int x0 = std::max(0, static_cast<int>(std::floor(c.dCenterX - reach)));
    const int x1 = std::min(c.nWidth - 1, static_cast<int>(std::ceil(c.dCenterX + reach)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double px = x - c.dCenterX, py = y - c.dCenterY;
            const double rPx = std::hypot(px, py);
            double cover;
            if (c.bSoftRim)
                cover = std::clamp(c.dRadiusPx + 0.5 - rPx, 0.0, 1.0);
            else
                cover = rPx <= c.dRadiusPx ? 1.0 : 0.0;
            if (cover <= 0) continue;
            // A rim pixel reaching past the disc shows the light of the rim itself.
            double h = rPx * scale, xMm = px * scale;
            if (h > rim) {
                xMm *= rim / h;
                h = rim;
            }
            const SSurfacePoint p = m_optics.Surface(h);
            m_pixelIndex.push_back(y * c.nWidth + x);
            m_xMm.push_back(xMm);
            m_h.push_back(h);
            m_surface.push_back(p);
            m_cover.push_back(static_cast<float>(cover));
        }
    }
}

double CShadowgramRenderer::KnifePlaneCoordinate(double xMm, double yMm,
                                                 const SStandState& state) const {
    const double h = std::min(std::hypot(xMm, yMm), m_optics.Radius());
    return KnifeCoordinate(xMm, h, m_optics.Surface(h), state.dKnife, state.dSource);
}

double CShadowgramRenderer::Brightness(double xMm, double yMm, const SStandState& state) const {
    if (state.bKnifeWithdrawn) return 1.0;
    const double u = KnifePlaneCoordinate(xMm, yMm, state);
    if (!std::isfinite(u)) return 0.0;
    return SlitPassed(u, state.dKnifeEdge, m_config.dSlitWidth);
}

void CShadowgramRenderer::ComputeMean(const SStandState& s) {
    const RenderConfig& c = m_config;
    const double read2 = c.dReadNoise * c.dReadNoise;
    const double perLevel = c.dElectronsPerLevel > 0 ? 1 / c.dElectronsPerLevel : 0.0;
    if (!m_meanState) {
        // The background never changes: filled once, only the lit pixels are traced again.
        const size_t cells = static_cast<size_t>(c.nWidth) * static_cast<size_t>(c.nHeight);
        m_mean.assign(cells, static_cast<float>(c.dBackground));
        m_sigma.assign(cells, static_cast<float>(std::sqrt(read2 + c.dBackground * perLevel)));
    }
    const double span = c.dFullLevel - c.dBackground;
    for (size_t i = 0; i < m_pixelIndex.size(); ++i) {
        double b = 1.0;
        if (!s.bKnifeWithdrawn) {
            const double u = KnifeCoordinate(m_xMm[i], m_h[i], m_surface[i], s.dKnife, s.dSource);
            b = std::isfinite(u) ? SlitPassed(u, s.dKnifeEdge, c.dSlitWidth) : 0.0;
        }
        const double level = c.dBackground + span * b * m_cover[i];
        m_mean[m_pixelIndex[i]] = static_cast<float>(level);
        m_sigma[m_pixelIndex[i]] = static_cast<float>(std::sqrt(read2 + level * perLevel));
    }
    m_meanState = s;
}

const std::vector<float>& CShadowgramRenderer::MeanLevels(const SStandState& state) {
    if (!m_meanState || !(*m_meanState == state)) ComputeMean(state);
    return m_mean;
}

void CShadowgramRenderer::RenderGrey(const SStandState& state, std::vector<uint8_t>& grey) {
    if (!IsValid()) {
        grey.clear();
        return;
    }
    const size_t cells =
        static_cast<size_t>(m_config.nWidth) * static_cast<size_t>(m_config.nHeight);
    grey.resize(cells);
    MeanLevels(state);
    const float* mean = m_mean.data();
    const float* sigma = m_sigma.data();
    uint8_t* out = grey.data();
    float n[4];
    size_t i = 0;
    auto quantise = [](float v) -> uint8_t {
        v += 0.5f;
        if (!(v > 0)) return 0;
        return v >= 255 ? uint8_t{255} : static_cast<uint8_t>(v);
    };
    for (; i + 4 <= cells; i += 4) {
        m_noise.Normal4(n);
        for (int j = 0; j < 4; ++j) out[i + j] = quantise(mean[i + j] + sigma[i + j] * n[j]);
    }
    for (; i < cells; ++i) out[i] = quantise(mean[i] + sigma[i] * m_noise.Normal());
}
