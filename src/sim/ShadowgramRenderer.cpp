#include "ShadowgramRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/CpuFeatures.h"
#include "imaging/RowBands.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr int kMaxSide = 8192;

// What tracing a lit pixel's ray costs, in pixels of an image pass (which only moves bytes).
constexpr int64_t kTraceWeight = 20;

// The uncut part of a slit's image of width w whose centre falls at u, for a blade over u > k.
inline double SlitPassed(double u, double edge, double width) {
    const double b = 0.5 - (u - edge) / width;
    return b < 0 ? 0.0 : (b > 1 ? 1.0 : b);
}

// One run of lit pixels, as the arrays of the renderer hold it.
struct SRunGeometry {
    const double* xMm;
    const double* yMm;
    const double* sag;
    const double* normalX;
    const double* normalY;
    const double* normalZ;
    const float* cover;
};

// What the run's levels depend on besides the geometry.
struct SRunLight {
    double dKnife, dEdge, dSource, dSlitWidth;
    double dBackground, dSpan;
    bool bWithdrawn;
};

// The mean level of pixels j .. count of a run: the ray traced as KnifeCrossingX and
// SlitPassed trace it.
void LightRunFrom(const SRunGeometry& g, const SRunLight& l, int j, int count, float* mean) {
    for (; j < count; ++j) {
        double b = 1.0;
        if (!l.bWithdrawn) {
            const double dz = g.sag[j] - l.dSource;
            const double dn = g.xMm[j] * g.normalX[j] + g.yMm[j] * g.normalY[j] + dz * g.normalZ[j];
            const double rx = g.xMm[j] - 2 * dn * g.normalX[j];
            const double rz = dz - 2 * dn * g.normalZ[j];
            const double u = g.xMm[j] + (l.dKnife - g.sag[j]) * rx / rz;
            // Not finite: the ray never reaches the knife plane, and no light passes.
            b = std::isfinite(u) ? SlitPassed(u, l.dEdge, l.dSlitWidth) : 0.0;
        }
        const double level = l.dBackground + l.dSpan * b * g.cover[j];
        mean[j] = static_cast<float>(level);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZONALYZE_LIGHT_AVX2 1

// Four pixels at a time, operation for operation as LightRunFrom, so the picture is the same.
__attribute__((target("avx2"))) void LightRunAvx2(const SRunGeometry& g, const SRunLight& l,
                                                  int count, float* mean) {
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
    const __m256d zero = _mm256_setzero_pd(), halfV = _mm256_set1_pd(0.5);
    const __m256d source = _mm256_set1_pd(l.dSource), knife = _mm256_set1_pd(l.dKnife);
    const __m256d edge = _mm256_set1_pd(l.dEdge), width = _mm256_set1_pd(l.dSlitWidth);
    const __m256d background = _mm256_set1_pd(l.dBackground), span = _mm256_set1_pd(l.dSpan);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        __m256d b = one;
        if (!l.bWithdrawn) {
            const __m256d x = _mm256_loadu_pd(g.xMm + j);
            const __m256d sag = _mm256_loadu_pd(g.sag + j);
            const __m256d normalX = _mm256_loadu_pd(g.normalX + j);
            const __m256d normalZ = _mm256_loadu_pd(g.normalZ + j);
            const __m256d dz = _mm256_sub_pd(sag, source);
            const __m256d dn = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(x, normalX),
                              _mm256_mul_pd(_mm256_loadu_pd(g.yMm + j), _mm256_loadu_pd(g.normalY + j))),
                _mm256_mul_pd(dz, normalZ));
            const __m256d dn2 = _mm256_mul_pd(two, dn);
            const __m256d rx = _mm256_sub_pd(x, _mm256_mul_pd(dn2, normalX));
            const __m256d rz = _mm256_sub_pd(dz, _mm256_mul_pd(dn2, normalZ));
            const __m256d u = _mm256_add_pd(
                x, _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(knife, sag), rx), rz));
            __m256d passed = _mm256_sub_pd(halfV, _mm256_div_pd(_mm256_sub_pd(u, edge), width));
            passed = _mm256_min_pd(_mm256_max_pd(passed, zero), one);
            const __m256d finite =
                _mm256_cmp_pd(_mm256_and_pd(u, magnitude), largest, _CMP_LE_OQ);
            b = _mm256_and_pd(finite, passed);
        }
        const __m256d cover = _mm256_cvtps_pd(_mm_loadu_ps(g.cover + j));
        const __m256d level = _mm256_add_pd(background, _mm256_mul_pd(_mm256_mul_pd(span, b), cover));
        _mm_storeu_ps(mean + j, _mm256_cvtpd_ps(level));
    }
    LightRunFrom(g, l, j, count, mean);
}
#endif

void LightRun(const SRunGeometry& g, const SRunLight& l, int count, float* mean) {
#ifdef ZONALYZE_LIGHT_AVX2
    if (CpuHasAvx2()) {
        LightRunAvx2(g, l, count, mean);
        return;
    }
#endif
    LightRunFrom(g, l, 0, count, mean);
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
        m_spans.push_back({y * c.nWidth, static_cast<int32_t>(m_xMm.size()), 0});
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
            double xMm = px * scale, yMm = py * scale;
            const double h = rPx * scale;
            if (h > rim) {
                xMm *= rim / h;
                yMm *= rim / h;
            }
            // The surface's whole gradient, not only its radial slope: a mirror that is not
            // round (astigmatism, a zone on one side) sends its rays out of the meridional plane.
            const SSurfacePoint2 p = m_optics.SurfaceAt(xMm, yMm);
            // The disc's pixels in a row run without a gap, so the run starts at its first.
            SSpan& span = m_spans.back();
            if (span.nCount == 0) span.nCell = y * c.nWidth + x;
            ++span.nCount;
            m_xMm.push_back(xMm);
            m_yMm.push_back(yMm);
            m_sag.push_back(p.dSag);
            m_normalX.push_back(p.dNormalX);
            m_normalY.push_back(p.dNormalY);
            m_normalZ.push_back(p.dNormalZ);
            m_cover.push_back(static_cast<float>(cover));
        }
        if (m_spans.back().nCount == 0) m_spans.pop_back();
    }
}

double CShadowgramRenderer::KnifePlaneCoordinate(double xMm, double yMm,
                                                 const SStandState& state) const {
    const double h = std::hypot(xMm, yMm), rim = m_optics.Radius();
    if (h > rim) {
        xMm *= rim / h;
        yMm *= rim / h;
    }
    return KnifeCrossingX(xMm, yMm, m_optics.SurfaceAt(xMm, yMm), state.dKnife, state.dSource);
}

double CShadowgramRenderer::Brightness(double xMm, double yMm, const SStandState& state) const {
    if (state.bKnifeWithdrawn) return 1.0;
    const double u = KnifePlaneCoordinate(xMm, yMm, state);
    if (!std::isfinite(u)) return 0.0;
    return SlitPassed(u, state.dKnifeEdge, m_config.dSlitWidth);
}

void CShadowgramRenderer::ComputeMean(const SStandState& s) {
    const RenderConfig& c = m_config;
    if (!m_meanState) {
        // The background never changes: filled once, only the lit pixels are traced again.
        const size_t cells = static_cast<size_t>(c.nWidth) * static_cast<size_t>(c.nHeight);
        m_mean.assign(cells, static_cast<float>(c.dBackground));
    }
    SRunLight light;
    light.dKnife = s.dKnife;
    light.dEdge = s.dKnifeEdge;
    light.dSource = s.dSource;
    light.dSlitWidth = c.dSlitWidth;
    light.dBackground = c.dBackground;
    light.dSpan = c.dFullLevel - c.dBackground;
    light.bWithdrawn = s.bKnifeWithdrawn;
    // The rows of lit pixels are shared with the image passes' pool: tracing a pixel's ray costs
    // some twenty times what a pass spends on a pixel, and the pool weighs rows by that.
    const int64_t litPerRow =
        m_spans.empty() ? 0 : static_cast<int64_t>(m_xMm.size() / m_spans.size());
    auto traceRows = [&](int, int64_t first, int64_t last) {
        for (int64_t k = first; k < last; ++k) {
            const SSpan& span = m_spans[static_cast<size_t>(k)];
            const size_t i = static_cast<size_t>(span.nFirst);
            SRunGeometry g{m_xMm.data() + i,     m_yMm.data() + i,     m_sag.data() + i,
                           m_normalX.data() + i, m_normalY.data() + i, m_normalZ.data() + i,
                           m_cover.data() + i};
            LightRun(g, light, span.nCount, m_mean.data() + span.nCell);
        }
    };
    RunRowBands(litPerRow * kTraceWeight, 0, static_cast<int64_t>(m_spans.size()), traceRows);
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
    const int width = m_config.nWidth, height = m_config.nHeight;
    grey.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    m_noise.Expose(MeanLevels(state).data(), width, height, m_config.Noise(),
                   {grey.data(), width, 1});
}

bool CShadowgramRenderer::RenderDib(const SStandState& state, CGreyDib& dib) {
    const int width = m_config.nWidth, height = m_config.nHeight;
    if (!IsValid() || !dib.Prepare(width, height)) return false;
    // Rows are stored bottom-up: picture row y is stored row height - 1 - y.
    uint8_t* top = dib.StoredRow(height - 1);
    const ptrdiff_t stride = height > 1 ? dib.StoredRow(height - 2) - top : 0;
    m_noise.Expose(MeanLevels(state).data(), width, height, m_config.Noise(), {top, stride, 3});
    return true;
}
