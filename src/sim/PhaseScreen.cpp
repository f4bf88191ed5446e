#include "PhaseScreen.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "FftPlans.h"
#include "GaussianSource.h"

namespace {

// The Kolmogorov power spectrum of the phase, rad^2 per (cycle/mm)^2.
double Spectrum(double fx, double fy, double r0) {
    return 0.023 * std::pow(r0, -5.0 / 3.0) * std::pow(fx * fx + fy * fy, -11.0 / 6.0);
}

// The amplitude (radians) of the Fourier component that stands for the frequency cell of side
// df centred on (fx, fy): the square root of the power in the cell. Near the origin the
// spectrum falls so steeply across a cell that its value at the centre would leave out a
// quarter of the cell's power, and with it much of the structure at all lags; there the cell
// is summed in 8 x 8 parts.
double Amplitude(double fx, double fy, double df, double r0) {
    if (fx * fx + fy * fy > 64 * df * df) return std::sqrt(Spectrum(fx, fy, r0)) * df;
    double power = 0;
    const double part = df / 8;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            power += Spectrum(fx - df / 2 + (i + 0.5) * part, fy - df / 2 + (j + 0.5) * part, r0);
    return std::sqrt(power) * part;
}

std::complex<float> Draw(CGaussianSource& random, double amplitude) {
    const double re = random.Next(), im = random.Next();
    return {static_cast<float>(re * amplitude), static_cast<float>(im * amplitude)};
}

uint64_t PairSeed(uint64_t seed, int64_t pair) {
    // Pair j of the seed's sequence of screens, any j first: a mix of the two (SplitMix64's).
    uint64_t z = seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(pair) + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void MakePhaseScreens(int n, double pitch, double r0, int levels, CGaussianSource& random,
                      std::vector<float>& first, std::vector<float>& second) {
    const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    const double df = 1.0 / (n * pitch);
    // The spectrum depends on |fx| and |fy| alone: a quarter of the grid's amplitudes serves all.
    const int half = n / 2 + 1;
    std::vector<double> amplitude(static_cast<size_t>(half) * half);
    for (int iy = 0; iy < half; ++iy)
        for (int ix = 0; ix < half; ++ix)
            amplitude[static_cast<size_t>(iy) * half + ix] =
                ix == 0 && iy == 0 ? 0.0 : Amplitude(ix * df, iy * df, df, r0);
    FftBuffer spectrum = AllocateFftBuffer(cells), field = AllocateFftBuffer(cells);
    for (int iy = 0; iy < n; ++iy) {
        const int ay = std::min(iy, n - iy);
        for (int ix = 0; ix < n; ++ix) {
            // The cell at the origin is left to the subharmonics; its mean is a piston, which no
            // test sees.
            const int ax = std::min(ix, n - ix);
            spectrum[static_cast<size_t>(iy) * n + ix] =
                Draw(random, amplitude[static_cast<size_t>(ay) * half + ax]);
        }
    }
    CFft::Plane(n, n).Backward(spectrum.get(), field.get());

    // The scales beyond the grid: for each level p the eight neighbours of the origin on a grid
    // of spacing df / 3^p. Each is a plane wave at least three screens long, summed on a coarse
    // grid of 33 x 33 points across the screen and drawn between them by straight lines (within
    // a part in 10^4 of the wave).
    constexpr int kCoarse = 33;
    const double coarsePitch = n * pitch / (kCoarse - 1);
    std::vector<std::complex<double>> low(kCoarse * kCoarse);
    for (int p = 1; p <= levels; ++p) {
        const double dfp = df / std::pow(3.0, p);
        for (int my = -1; my <= 1; ++my)
            for (int mx = -1; mx <= 1; ++mx) {
                if (mx == 0 && my == 0) continue;
                const double fx = mx * dfp, fy = my * dfp;
                const std::complex<double> c(Draw(random, Amplitude(fx, fy, dfp, r0)));
                for (int cy = 0; cy < kCoarse; ++cy)
                    for (int cx = 0; cx < kCoarse; ++cx)
                        low[static_cast<size_t>(cy) * kCoarse + cx] +=
                            c * std::polar(1.0, 2 * std::numbers::pi * (fx * cx + fy * cy) * coarsePitch);
            }
    }
    first.resize(cells);
    second.resize(cells);
    for (int iy = 0; iy < n; ++iy) {
        const double gy = static_cast<double>(iy) * (kCoarse - 1) / n;
        const int cy = std::min(static_cast<int>(gy), kCoarse - 2);
        const double ty = gy - cy;
        for (int ix = 0; ix < n; ++ix) {
            const double gx = static_cast<double>(ix) * (kCoarse - 1) / n;
            const int cx = std::min(static_cast<int>(gx), kCoarse - 2);
            const double tx = gx - cx;
            const std::complex<double>* at = low.data() + static_cast<size_t>(cy) * kCoarse + cx;
            const std::complex<double> l = (1 - ty) * ((1 - tx) * at[0] + tx * at[1]) +
                                           ty * ((1 - tx) * at[kCoarse] + tx * at[kCoarse + 1]);
            const size_t i = static_cast<size_t>(iy) * n + ix;
            first[i] = static_cast<float>(field[i].real() + l.real());
            second[i] = static_cast<float>(field[i].imag() + l.imag());
        }
    }
}

CMovingAir::CMovingAir(const SAirOptions& options, double mirrorDiameter, int samples)
    : m_options(options) {
    const double theta = options.dDirectionDeg * std::numbers::pi / 180;
    m_dAlongX = std::cos(theta);
    m_dAlongY = -std::sin(theta);  // the picture's y runs downwards
    if (options.IsStill()) return;
    m_dPitch = mirrorDiameter / samples;
    m_nSide = CFft::FastSize(4 * samples);
    m_dRadiusSamples = samples / 2.0 + 1;
    // The mirror's window travels from one side of the screen to the other, a sample clear of
    // the edges for the interpolation.
    const double reach = std::max(std::abs(m_dAlongX), std::abs(m_dAlongY));
    m_dTravel = 2 * (m_nSide / 2.0 - 2 - m_dRadiusSamples) * m_dPitch / reach;
    SetTime(0.0);
}

std::optional<std::string> CMovingAir::Check(const SAirOptions& o) {
    if (!std::isfinite(o.dR0) || o.dR0 < 0)
        return "the air's Fried parameter r0 must be a number of mm >= 0 (0: still air)";
    if (o.dR0 > 0 && (o.dR0 < 1 || o.dR0 > 10000))
        return "the air's Fried parameter r0 must lie between 1 and 10000 mm";
    if (!std::isfinite(o.dSpeed) || o.dSpeed < 0 || o.dSpeed > 10000)
        return "the air's speed must lie between 0 and 10000 mm/s";
    if (!std::isfinite(o.dDirectionDeg)) return "the air's direction must be a number of degrees";
    return std::nullopt;
}

void CMovingAir::Load(int64_t screen) {
    if (screen == m_nScreen) return;
    if (screen == m_nSpare) {
        std::swap(m_screen, m_spare);
        std::swap(m_nScreen, m_nSpare);
        return;
    }
    const int64_t pair = screen >= 0 ? screen / 2 : (screen - 1) / 2;
    CGaussianSource random(PairSeed(m_options.nSeed, pair));
    std::vector<float> even, odd;
    MakePhaseScreens(m_nSide, m_dPitch, m_options.dR0, kSubharmonicLevels, random, even, odd);
    const bool isEven = screen == 2 * pair;
    m_screen = isEven ? std::move(even) : std::move(odd);
    m_spare = isEven ? std::move(odd) : std::move(even);
    m_nScreen = screen;
    m_nSpare = isEven ? screen + 1 : screen - 1;
}

void CMovingAir::SetTime(double seconds) {
    if (m_options.IsStill() || !std::isfinite(seconds)) return;
    if (seconds == m_dTime && m_nScreen >= 0) return;
    m_dTime = seconds;
    const double drift = std::max(0.0, seconds) * m_options.dSpeed;
    const int64_t screen = static_cast<int64_t>(std::floor(drift / m_dTravel));
    Load(screen);
    const double s = drift - static_cast<double>(screen) * m_dTravel;
    // The air at the mirror's centre came from upstream: the window moves against the drift.
    const double offset = (m_dTravel / 2 - s) / m_dPitch;
    m_dCentreX = m_nSide / 2.0 + offset * m_dAlongX;
    m_dCentreY = m_nSide / 2.0 + offset * m_dAlongY;
    ++m_nGeneration;
}

double CMovingAir::Phase(double xMm, double yMm) const {
    if (m_screen.empty()) return 0.0;
    const double fx = std::clamp(m_dCentreX + xMm / m_dPitch, 0.0, m_nSide - 1.001);
    const double fy = std::clamp(m_dCentreY + yMm / m_dPitch, 0.0, m_nSide - 1.001);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = fx - ix, ty = fy - iy;
    const float* row = m_screen.data() + static_cast<size_t>(iy) * m_nSide + ix;
    const double top = row[0] + tx * (row[1] - row[0]);
    const double bottom = row[m_nSide] + tx * (row[m_nSide + 1] - row[m_nSide]);
    return top + ty * (bottom - top);
}

double CMovingAir::Path(double xMm, double yMm) const {
    return Phase(xMm, yMm) * kWavelengthMm / (2 * std::numbers::pi);
}
