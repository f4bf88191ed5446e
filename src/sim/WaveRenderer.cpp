#include "WaveRenderer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "PhaseScreen.h"
#include "imaging/CpuFeatures.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The smallest n >= lowest whose only prime factors are 2, 3, 5 and 7.
int SmoothAtLeast(int lowest) { return CFft::FastSize(lowest); }

// The knife positions of one picture along one row's output samples: the pass over the slit.
// S holds the field of the spectrum below the first node; e the basis exp(2 pi i m n / N) of
// the node's frequency at each sample, r the step from one frequency to the next. For node i
// the field passed is S + c_i e / 2 (the sample on the edge passes half), its intensity is
// added with the node's weight, and S takes the whole of c_i e. The arrays hold whole blocks of
// kLanes samples; each block goes through all the nodes in registers.
constexpr int kLanes = 8;

struct SSlitPass {
    float* sRe;
    float* sIm;
    float* eRe;
    float* eIm;
    const float* rRe;
    const float* rIm;
    float* sum;
    int count;  // a multiple of kLanes
};

inline void NodesPlain(const SSlitPass& p, const std::complex<float>* c, const float* weights,
                       int nodes) {
    for (int n0 = 0; n0 < p.count; n0 += kLanes) {
        float sr[kLanes], si[kLanes], er[kLanes], ei[kLanes], rr[kLanes], ri[kLanes], acc[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            sr[l] = p.sRe[n0 + l];
            si[l] = p.sIm[n0 + l];
            er[l] = p.eRe[n0 + l];
            ei[l] = p.eIm[n0 + l];
            rr[l] = p.rRe[n0 + l];
            ri[l] = p.rIm[n0 + l];
            acc[l] = p.sum[n0 + l];
        }
        for (int i = 0; i < nodes; ++i) {
            const float cr = c[i].real(), ci = c[i].imag(), w = weights[i];
            for (int l = 0; l < kLanes; ++l) {
                const float ceRe = cr * er[l] - ci * ei[l];
                const float ceIm = cr * ei[l] + ci * er[l];
                const float gRe = sr[l] + 0.5f * ceRe, gIm = si[l] + 0.5f * ceIm;
                acc[l] += w * (gRe * gRe + gIm * gIm);
                sr[l] += ceRe;
                si[l] += ceIm;
                const float next = er[l] * rr[l] - ei[l] * ri[l];
                ei[l] = er[l] * ri[l] + ei[l] * rr[l];
                er[l] = next;
            }
        }
        for (int l = 0; l < kLanes; ++l) {
            p.sRe[n0 + l] = sr[l];
            p.sIm[n0 + l] = si[l];
            p.sum[n0 + l] = acc[l];
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZONALYZE_WAVE_AVX2 1
// The same steps eight lanes at a time, with fused multiply-adds.
__attribute__((target("avx2,fma"))) void NodesAvx2(const SSlitPass& p,
                                                   const std::complex<float>* c,
                                                   const float* weights, int nodes) {
    const __m256 half = _mm256_set1_ps(0.5f);
    for (int n0 = 0; n0 < p.count; n0 += kLanes) {
        __m256 sr = _mm256_loadu_ps(p.sRe + n0), si = _mm256_loadu_ps(p.sIm + n0);
        __m256 er = _mm256_loadu_ps(p.eRe + n0), ei = _mm256_loadu_ps(p.eIm + n0);
        const __m256 rr = _mm256_loadu_ps(p.rRe + n0), ri = _mm256_loadu_ps(p.rIm + n0);
        __m256 acc = _mm256_loadu_ps(p.sum + n0);
        for (int i = 0; i < nodes; ++i) {
            const __m256 cr = _mm256_set1_ps(c[i].real()), ci = _mm256_set1_ps(c[i].imag());
            const __m256 ceRe = _mm256_fmsub_ps(cr, er, _mm256_mul_ps(ci, ei));
            const __m256 ceIm = _mm256_fmadd_ps(cr, ei, _mm256_mul_ps(ci, er));
            const __m256 gRe = _mm256_fmadd_ps(half, ceRe, sr), gIm = _mm256_fmadd_ps(half, ceIm, si);
            const __m256 g2 = _mm256_fmadd_ps(gRe, gRe, _mm256_mul_ps(gIm, gIm));
            acc = _mm256_fmadd_ps(_mm256_set1_ps(weights[i]), g2, acc);
            sr = _mm256_add_ps(sr, ceRe);
            si = _mm256_add_ps(si, ceIm);
            const __m256 next = _mm256_fmsub_ps(er, rr, _mm256_mul_ps(ei, ri));
            ei = _mm256_fmadd_ps(er, ri, _mm256_mul_ps(ei, rr));
            er = next;
        }
        _mm256_storeu_ps(p.sRe + n0, sr);
        _mm256_storeu_ps(p.sIm + n0, si);
        _mm256_storeu_ps(p.sum + n0, acc);
    }
}
#endif

void Nodes(const SSlitPass& p, const std::complex<float>* c, const float* weights, int nodes) {
#ifdef ZONALYZE_WAVE_AVX2
    if (CpuHasAvx2()) {
        NodesAvx2(p, c, weights, nodes);
        return;
    }
#endif
    NodesPlain(p, c, weights, nodes);
}

// Signed frequency index of transform index i (N even): 0 .. N/2 - 1, then -N/2 .. -1.
inline int Signed(int i, int n) { return i < n / 2 ? i : i - n; }
inline int Unsigned(int j, int n) { return j < 0 ? j + n : j; }

}  // namespace

CWaveRenderer::CWaveRenderer(const RenderConfig& config, const SWaveOptions& options)
    : m_config(config), m_options(options), m_optics(config.mirror), m_phase(m_optics),
      m_strError(Check(config, options)) {}

std::optional<std::string> CWaveRenderer::Check(const RenderConfig& c, const SWaveOptions& o) {
    if (auto e = CShadowgramRenderer::Check(c)) return e;
    if (!(o.dWavelengthNm >= 1 && o.dWavelengthNm <= 20000))
        return "the wavelength must lie between 1 and 20000 nm";
    if (!(o.dPadding >= 2 && o.dPadding <= 16))
        return "the transform's padding must be 2 to 16 mirror widths";
    if (!(o.dSampling >= 1 && o.dSampling <= 16))
        return "the phase sampling must be 1 to 16 times the Nyquist limit";
    if (o.nMinOversampling < 1 || o.nMaxOversampling < o.nMinOversampling ||
        o.nMaxOversampling > 256)
        return "the oversampling must be 1 to 256 samples a pixel";
    return std::nullopt;
}

const CWaveRenderer::SSamples& CWaveRenderer::Samples(int oversampling) {
    auto found = m_samples.find(oversampling);
    if (found != m_samples.end()) return found->second;
    const RenderConfig& c = m_config;
    SSamples& g = m_samples[oversampling];
    g.nOversampling = oversampling;
    const double scale = c.MmPerPixel();
    const double rim = m_optics.Radius();
    const double reach = c.dRadiusPx + (c.bSoftRim ? 0.5 : 0.0);
    // The whole disc lies in every row's transform, also where the picture crops it: the light
    // of the mirror outside the picture is diffracted into it.
    const int x0 = static_cast<int>(std::floor(c.dCenterX - reach));
    const int x1 = static_cast<int>(std::ceil(c.dCenterX + reach));
    int columns = SmoothAtLeast(static_cast<int>(std::ceil(m_options.dPadding * (x1 - x0 + 1))));
    while (columns % 2 != 0) columns = SmoothAtLeast(columns + 1);
    g.nPoints = columns * oversampling;
    g.nFirstColumn = static_cast<int>(std::lround(c.dCenterX)) - columns / 2;
    const int y0 = std::max(0, static_cast<int>(std::floor(c.dCenterY - reach)));
    const int y1 = std::min(c.nHeight - 1, static_cast<int>(std::ceil(c.dCenterY + reach)));
    for (int y = y0; y <= y1; ++y) {
        SRow row;
        row.nY = y;
        row.nAt = g.x.size();
        row.nFirst = -1;
        const double py = y - c.dCenterY;
        for (int n = 0; n < g.nPoints; ++n) {
            const double px = g.nFirstColumn + (n + 0.5) / oversampling - 0.5 - c.dCenterX;
            const double rPx = std::hypot(px, py);
            const double cover = c.bSoftRim ? std::clamp(c.dRadiusPx + 0.5 - rPx, 0.0, 1.0)
                                            : (rPx <= c.dRadiusPx ? 1.0 : 0.0);
            if (cover <= 0) continue;
            if (row.nFirst < 0) row.nFirst = n;
            ++row.nCount;
            // A rim sample reaching past the disc takes the surface of the rim itself.
            double xMm = px * scale, yMm = py * scale;
            g.x.push_back(xMm);
            const double h = std::hypot(xMm, yMm);
            if (h > rim) {
                xMm *= rim / h;
                yMm *= rim / h;
            }
            g.rho2.push_back(xMm * xMm + yMm * yMm);
            g.sag.push_back(m_phase.Sag(xMm, yMm));
            g.amplitude.push_back(static_cast<float>(std::sqrt(cover)));
        }
        if (row.nCount > 0) g.rows.push_back(row);
    }
    return g;
}

void CWaveRenderer::Paths(const SSamples& g, const SStandState& s, std::vector<double>& path) const {
    path.resize(g.x.size());
    const double scale = m_config.MmPerPixel();
    for (const SRow& row : g.rows) {
        const double yMm = (row.nY - m_config.dCenterY) * scale;
        for (int i = 0; i < row.nCount; ++i) {
            const size_t k = row.nAt + static_cast<size_t>(i);
            double w = CPupilPhase::PathDifferenceAt(g.rho2[k], g.sag[k], s.dKnife, s.dSource);
            if (m_pAir) w += m_pAir->Path(g.x[k], yMm);
            path[k] = w;
        }
    }
}

const std::vector<float>& CWaveRenderer::Intensity(const SStandState& state) {
    const uint64_t generation = m_pAir ? m_pAir->Generation() : 0;
    if (!m_state || !(*m_state == state) || m_pStateAir != m_pAir ||
        m_nAirGeneration != generation) {
        Compute(state);
        m_state = state;
        m_pStateAir = m_pAir;
        m_nAirGeneration = generation;
        m_mean.clear();
    }
    return m_intensity;
}

const std::vector<float>& CWaveRenderer::MeanLevels(const SStandState& state) {
    const std::vector<float>& intensity = Intensity(state);
    if (m_mean.size() != intensity.size()) {
        const float background = static_cast<float>(m_config.dBackground);
        const float span = static_cast<float>(m_config.dFullLevel - m_config.dBackground);
        m_mean.resize(intensity.size());
        for (size_t i = 0; i < intensity.size(); ++i) m_mean[i] = background + span * intensity[i];
    }
    return m_mean;
}

void CWaveRenderer::Compute(const SStandState& s) {
    const RenderConfig& c = m_config;
    const size_t width = static_cast<size_t>(c.nWidth);
    m_intensity.assign(width * static_cast<size_t>(c.nHeight), 0.0f);
    m_grid = {};
    if (!IsValid()) return;
    const double lambda = m_options.dWavelengthNm * 1e-6;

    const SSamples& base = Samples(1);
    if (s.bKnifeWithdrawn) {
        // Nothing filters the field: the camera sees the aperture, as the geometric renderer.
        for (const SRow& row : base.rows)
            for (int i = 0; i < row.nCount; ++i) {
                const int x = base.nFirstColumn + row.nFirst + i;
                const float a = base.amplitude[row.nAt + static_cast<size_t>(i)];
                if (x >= 0 && x < c.nWidth) m_intensity[row.nY * width + static_cast<size_t>(x)] = a * a;
            }
        m_grid.nOversampling = 1;
        m_grid.nPoints = base.nPoints;
        return;
    }
    const double knife = s.dKnife;
    if (!(knife > 0) || !std::isfinite(knife) || !std::isfinite(s.dSource)) return;

    // The grid: the steepest change of the path between neighbouring pixels across the edge
    // sets how many samples each pixel needs (a phase step of at most pi / dSampling).
    Paths(base, s, m_path);
    double steepest = 0;
    for (const SRow& row : base.rows)
        for (int i = 1; i < row.nCount; ++i) {
            const size_t k = row.nAt + static_cast<size_t>(i);
            steepest = std::max(steepest, std::abs(m_path[k] - m_path[k - 1]));
        }
    m_grid.dSteepestStep = steepest / lambda;
    int over = std::max(m_options.nMinOversampling,
                        static_cast<int>(std::ceil(2 * m_options.dSampling * m_grid.dSteepestStep)));
    if (over > m_options.nMaxOversampling) {
        over = m_options.nMaxOversampling;
        m_grid.bUndersampled = true;
    }
    over = SmoothAtLeast(over);
    const SSamples& g = over == 1 ? base : Samples(over);
    if (over != 1) Paths(g, s, m_path);
    const int n = g.nPoints;
    const double pitch = c.MmPerPixel() / over;
    const double du = lambda * knife / (n * pitch);
    m_grid.nOversampling = over;
    m_grid.nPoints = n;
    m_grid.dPitch = pitch;
    m_grid.dKnifePitch = du;

    // The slit's knife positions a + i du from a = k - w/2, and the weights that integrate the
    // straight lines between their intensities over k - w/2 .. k + w/2.
    const double w = c.dSlitWidth;
    const double a = s.dKnifeEdge - w / 2;
    const double startIndex = std::floor(a / du);
    const double fraction = a / du - startIndex;
    const int nodes = static_cast<int>(std::floor(w / du)) + 2;
    std::vector<float> weights(static_cast<size_t>(nodes), 0.0f);
    for (int i = 0; i + 1 < nodes; ++i) {
        const double l = std::min(w, (i + 1) * du) - i * du;
        if (l <= 0) break;
        weights[static_cast<size_t>(i)] += static_cast<float>(l * (1 - l / (2 * du)) / w);
        weights[static_cast<size_t>(i) + 1] += static_cast<float>(l * l / (2 * du) / w);
    }
    m_grid.nKnifePositions = nodes;
    // Frequencies beyond the grid: below it the blade covers everything, above nothing.
    const int lowest = -n / 2, highest = n / 2 - 1;
    const long long m0 = static_cast<long long>(startIndex);
    const int first = static_cast<int>(std::clamp<long long>(m0, lowest, highest + 1));

    // The picture's columns this grid reaches, as sample indices.
    const int outFirst = std::max(0, -g.nFirstColumn) * over;
    const int outEnd = std::min(n, (c.nWidth - g.nFirstColumn) * over);
    if (outEnd <= outFirst) return;
    const int outCount = outEnd - outFirst;

    FftBuffer field = AllocateFftBuffer(static_cast<size_t>(n));
    FftBuffer spectrum = AllocateFftBuffer(static_cast<size_t>(n));
    FftBuffer below = AllocateFftBuffer(static_cast<size_t>(n));
    const CFft& fft = CFft::Line(n);
    // The roots of unity exp(2 pi i q / N), for the bases of the node frequencies.
    std::vector<std::complex<double>> roots(static_cast<size_t>(n));
    for (int q = 0; q < n; ++q) roots[static_cast<size_t>(q)] = std::polar(1.0, kTwoPi * q / n);
    // Whole blocks of lanes; the samples past the row's end are worked and left unread.
    const int padded = (outCount + kLanes - 1) / kLanes * kLanes;
    std::vector<float> sRe(static_cast<size_t>(padded)), sIm(sRe.size()), eRe(sRe.size()),
        eIm(sRe.size()), rRe(sRe.size()), rIm(sRe.size()), sum(sRe.size());
    for (int q = 0; q < outCount; ++q) {
        rRe[static_cast<size_t>(q)] = static_cast<float>(roots[static_cast<size_t>(outFirst + q)].real());
        rIm[static_cast<size_t>(q)] = static_cast<float>(roots[static_cast<size_t>(outFirst + q)].imag());
    }
    // The in-range nodes and the part of the weights that falls on them.
    const int inFirst = static_cast<int>(std::max<long long>(0, lowest - m0));
    const int inEnd = static_cast<int>(std::clamp<long long>(highest + 1 - m0, 0, nodes));
    float allWeight = 0;  // nodes beyond the highest frequency: everything passes
    for (int i = std::max(inEnd, inFirst); i < nodes; ++i) allWeight += weights[static_cast<size_t>(i)];
    std::vector<std::complex<float>> nodeValues(static_cast<size_t>(std::max(0, inEnd - inFirst)));
    const float inverseN = 1.0f / static_cast<float>(n);

    for (const SRow& row : g.rows) {
        std::fill(field.get(), field.get() + n, std::complex<float>{});
        for (int i = 0; i < row.nCount; ++i) {
            const size_t k = row.nAt + static_cast<size_t>(i);
            const int at = row.nFirst + i;
            // The tilt by `fraction` of a knife-plane sample puts the first node on a sample.
            // The whole waves are dropped in double precision; the phase left is a fraction of
            // a turn, which single precision holds to 1e-7.
            double t = m_path[k] / lambda - fraction * at / n;
            t -= std::round(t);
            const float turn = static_cast<float>(kTwoPi * t);
            const float amplitude = g.amplitude[k];
            field[static_cast<size_t>(at)] = {amplitude * std::cos(turn), amplitude * std::sin(turn)};
        }
        fft.Forward(field.get(), spectrum.get());
        // The field of every frequency below the first node.
        for (int q = 0; q < n; ++q) {
            below[static_cast<size_t>(q)] =
                Signed(q, n) < first ? spectrum[static_cast<size_t>(q)] * inverseN : std::complex<float>{};
        }
        fft.Backward(below.get(), field.get());
        for (int q = 0; q < outCount; ++q) {
            sRe[static_cast<size_t>(q)] = field[static_cast<size_t>(outFirst + q)].real();
            sIm[static_cast<size_t>(q)] = field[static_cast<size_t>(outFirst + q)].imag();
            sum[static_cast<size_t>(q)] = 0;
        }
        if (inEnd > inFirst) {
            // exp(2 pi i m n / N) for the first in-range node m, stepping n by whole turns.
            const long long mFirst = ((m0 + inFirst) % n + n) % n;
            long long turn = mFirst * outFirst % n;
            for (int q = 0; q < outCount; ++q) {
                eRe[static_cast<size_t>(q)] = static_cast<float>(roots[static_cast<size_t>(turn)].real());
                eIm[static_cast<size_t>(q)] = static_cast<float>(roots[static_cast<size_t>(turn)].imag());
                turn += mFirst;
                if (turn >= n) turn -= n;
            }
            for (int i = inFirst; i < inEnd; ++i)
                nodeValues[static_cast<size_t>(i - inFirst)] =
                    spectrum[static_cast<size_t>(Unsigned(static_cast<int>(m0 + i), n))] * inverseN;
            Nodes({sRe.data(), sIm.data(), eRe.data(), eIm.data(), rRe.data(), rIm.data(), sum.data(),
                   padded},
                  nodeValues.data(), weights.data() + inFirst, inEnd - inFirst);
        }
        if (allWeight > 0)
            for (int q = 0; q < outCount; ++q)
                sum[static_cast<size_t>(q)] +=
                    allWeight * (sRe[static_cast<size_t>(q)] * sRe[static_cast<size_t>(q)] +
                                 sIm[static_cast<size_t>(q)] * sIm[static_cast<size_t>(q)]);
        // Each camera pixel takes the mean of its samples.
        float* out = m_intensity.data() + static_cast<size_t>(row.nY) * width;
        const float share = 1.0f / static_cast<float>(over);
        for (int q = 0; q < outCount; q += over) {
            float total = 0;
            for (int j = 0; j < over; ++j) total += sum[static_cast<size_t>(q + j)];
            out[g.nFirstColumn + (outFirst + q) / over] = total * share;
        }
    }
}
