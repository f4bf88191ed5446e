#include "PreciseZoneScan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "IntensityBitmap.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One bilinear sample between the four pixel centres around a point: its value, and the
// point's fractions of a pixel, which the blur estimate needs too.
struct SSample {
    double dValue;
    double fx, fy;
};

// False when one of the four pixel centres lies outside the picture.
inline bool Bilinear(const CImageRows<const int>& sums, size_t width, size_t height, double x,
                     double y, SSample* out) {
    // Both coordinates are tested before the truncation, which is the floor only from 0 up.
    if (!(x >= 0 && y >= 0)) return false;
    const auto x0 = static_cast<size_t>(x), y0 = static_cast<size_t>(y);
    if (x0 + 1 >= width || y0 + 1 >= height) return false;
    const double fx = x - static_cast<double>(x0), fy = y - static_cast<double>(y0);
    const int* row0 = sums.Row(static_cast<int64_t>(y0)) + x0;
    const int* row1 = sums.Row(static_cast<int64_t>(y0) + 1) + x0;
    const double top = row0[0] + fx * (row0[1] - row0[0]);
    const double bottom = row1[0] + fx * (row1[1] - row1[0]);
    *out = {top + fy * (bottom - top), fx, fy};
    return true;
}

struct SArc {
    double dDiff = 0;      // right minus left, in sums
    double dVariance = 0;  // mean radial variance of the interpolation weights, px^2
};

// The difference on one circle. Bilinear interpolation blurs across the circle: each sample
// mixes pixels whose radii spread by fx (1 - fx) cos^2 + fy (1 - fy) sin^2 squared pixels about
// its own (fx, fy: the sample's fractions of a pixel). Their mean comes back with it.
std::optional<SArc> ArcDifference(const CImageRows<const int>& sums, int width, int height,
                                  double cx, double cy, double rho) {
    // Samples half a pixel apart along each 90-degree arc, and never fewer than the 90 a side
    // of the classic scan: every pixel the circle crosses is seen, none much more than others.
    const int n = std::max(90, static_cast<int>(std::ceil(rho * kPi)));
    const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // The sample directions turn by a fixed step: a rotation carries them from one to the
    // next (exact to a few units in the last place over a whole arc), no sine per sample.
    const double step = (kPi / 2) / n;
    const double cStep = std::cos(step), sStep = std::sin(step);
    double c = std::cos(-kPi / 4 + 0.5 * step), s = std::sin(-kPi / 4 + 0.5 * step);
    double right = 0, left = 0, variance = 0;
    for (int k = 0; k < n; ++k) {
        const double dx = rho * c, dy = rho * s;
        SSample r, l;
        if (!Bilinear(sums, w, h, cx + dx, cy + dy, &r) || !Bilinear(sums, w, h, cx - dx, cy + dy, &l))
            return std::nullopt;
        right += r.dValue;
        left += l.dValue;
        variance += (r.fx * (1 - r.fx) + l.fx * (1 - l.fx)) * c * c +
                    (r.fy * (1 - r.fy) + l.fy * (1 - l.fy)) * s * s;
        const double cNext = c * cStep - s * sStep;
        s = s * cStep + c * sStep;
        c = cNext;
    }
    SArc arc;
    arc.dDiff = (right - left) / n;
    arc.dVariance = variance / (2.0 * n);
    return arc;
}

// The blur correction of PreciseZoneDifference for one quantity measured on five circles.
double Unblurred(const double ring[5], double variance) {
    const double bend[3] = {ring[0] - 2 * ring[1] + ring[2], ring[1] - 2 * ring[2] + ring[3],
                            ring[2] - 2 * ring[3] + ring[4]};
    const bool positive = bend[0] > 0 && bend[1] > 0 && bend[2] > 0;
    const bool negative = bend[0] < 0 && bend[1] < 0 && bend[2] < 0;
    double curvature = 0;
    if (positive || negative) {
        curvature = bend[0];
        for (double b : bend)
            if (std::abs(b) < std::abs(curvature)) curvature = b;
    }
    return ring[2] - variance / 2 * curvature;
}

}  // namespace

std::optional<double> PreciseZoneDifference(const CIntensityBitmap& image, double cx, double cy,
                                            double rho) {
    if (!image.HasSums() || image.m_nFrames <= 0 || !(rho > 0) || !(rho < 1e6) ||
        !std::isfinite(cx) || !std::isfinite(cy))
        return std::nullopt;
    const CImageRows<const int> sums = image.SumRows();
    const int w = image.m_nWidth, h = image.m_nHeight;
    const auto arc = ArcDifference(sums, w, h, cx, cy, rho);
    if (!arc) return std::nullopt;
    double diff = arc->dDiff;
    // The blur of the interpolation shifts a zone's null by half its radial variance times
    // the curvature of the difference across the circle (large on the flank of a zonal error).
    // Circles one and two pixels inside and outside measure that curvature three times over;
    // the smallest of the three, and none where they disagree in sign, is taken out (a
    // limiter: where the figure bends abruptly, at the edge of a zone, one wrong estimate
    // would do more harm than the blur).
    if (rho > 3) {
        double ring[5];
        ring[2] = arc->dDiff;
        bool all = true;
        for (int j : {-2, -1, 1, 2}) {
            const auto a = ArcDifference(sums, w, h, cx, cy, rho + j);
            if (!a) {
                all = false;
                break;
            }
            ring[j + 2] = a->dDiff;
        }
        if (all) diff = Unblurred(ring, arc->dVariance);
    }
    // The sums hold blue + green + red of every frame added.
    return diff / (3.0 * image.m_nFrames);
}

namespace {

// The mean of the samples on the arc within 45 degrees of direction `angle` (radians, y
// downwards), as ArcDifference spreads them, and the radial variance of their weights.
std::optional<SArc> ArcMean(const CImageRows<const int>& sums, int width, int height, double cx,
                            double cy, double rho, double angle) {
    const int n = std::max(90, static_cast<int>(std::ceil(rho * kPi)));
    const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const double step = (kPi / 2) / n;
    // Turned from sample to sample by a rotation, as ArcDifference does.
    const double cStep = std::cos(step), sStep = std::sin(step);
    double c = std::cos(angle - kPi / 4 + 0.5 * step), s = std::sin(angle - kPi / 4 + 0.5 * step);
    double total = 0, variance = 0;
    for (int k = 0; k < n; ++k) {
        SSample p;
        if (!Bilinear(sums, w, h, cx + rho * c, cy + rho * s, &p)) return std::nullopt;
        total += p.dValue;
        variance += p.fx * (1 - p.fx) * c * c + p.fy * (1 - p.fy) * s * s;
        const double cNext = c * cStep - s * sStep;
        s = s * cStep + c * sStep;
        c = cNext;
    }
    return SArc{total / n, variance / n};
}

// Right and left halves against the vertical arcs on one circle.
std::optional<std::pair<SArc, SArc>> HalfArcs(const CImageRows<const int>& sums, int width,
                                              int height, double cx, double cy, double rho) {
    const auto right = ArcMean(sums, width, height, cx, cy, rho, 0);
    const auto left = ArcMean(sums, width, height, cx, cy, rho, kPi);
    const auto top = ArcMean(sums, width, height, cx, cy, rho, -kPi / 2);
    const auto bottom = ArcMean(sums, width, height, cx, cy, rho, kPi / 2);
    if (!right || !left || !top || !bottom) return std::nullopt;
    const double middle = (top->dDiff + bottom->dDiff) / 2;
    const double variance = (right->dVariance + left->dVariance + top->dVariance + bottom->dVariance) / 4;
    return std::make_pair(SArc{right->dDiff - middle, variance}, SArc{middle - left->dDiff, variance});
}

}  // namespace

std::optional<SZoneHalves> PreciseZoneHalves(const CIntensityBitmap& image, double cx, double cy, double rho) {
    if (!image.HasSums() || image.m_nFrames <= 0 || !(rho > 0) || !(rho < 1e6) || !std::isfinite(cx) ||
        !std::isfinite(cy))
        return std::nullopt;
    const CImageRows<const int> sums = image.SumRows();
    const int w = image.m_nWidth, h = image.m_nHeight;
    const auto centre = HalfArcs(sums, w, h, cx, cy, rho);
    if (!centre) return std::nullopt;
    double right = centre->first.dDiff, left = centre->second.dDiff;
    if (rho > 3) {
        double r[5], l[5];
        r[2] = right;
        l[2] = left;
        bool all = true;
        for (int j : {-2, -1, 1, 2}) {
            const auto a = HalfArcs(sums, w, h, cx, cy, rho + j);
            if (!a) {
                all = false;
                break;
            }
            r[j + 2] = a->first.dDiff;
            l[j + 2] = a->second.dDiff;
        }
        if (all) {
            right = Unblurred(r, centre->first.dVariance);
            left = Unblurred(l, centre->second.dVariance);
        }
    }
    const double frames = 3.0 * image.m_nFrames;
    return SZoneHalves{right / frames, left / frames};
}
