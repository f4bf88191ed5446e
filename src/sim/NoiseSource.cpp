#include "NoiseSource.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kCells = 65536;

// The inverse of the standard normal distribution function (Acklam's rational approximation,
// relative error below 1.2e-9), refined by one Halley step on erfc.
double InverseNormal(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00, 2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                               2.445134137142996e+00, 3.754408661907416e+00};
    const double low = 0.02425;
    double x;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * 3.14159265358979323846) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

// Cell i holds the median of the i-th of kCells equally probable slices of the distribution.
const std::vector<float>& NormalCells() {
    static const std::vector<float> cells = [] {
        std::vector<float> v(kCells);
        for (int i = 0; i < kCells; ++i)
            v[i] = static_cast<float>(InverseNormal((i + 0.5) / kCells));
        return v;
    }();
    return cells;
}

uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

CNoiseSource::CNoiseSource(uint64_t seed) : m_pCells(NormalCells().data()) { Seed(seed); }

void CNoiseSource::Seed(uint64_t seed) {
    uint64_t x = seed;
    for (auto& s : m_state) s = SplitMix64(x);
    m_nSpare = 0;
}

float CNoiseSource::Normal() {
    if (m_nSpare == 0) {
        Normal4(m_spare);
        m_nSpare = 4;
    }
    return m_spare[--m_nSpare];
}
