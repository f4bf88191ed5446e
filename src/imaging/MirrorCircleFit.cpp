#include "MirrorCircleFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "IntensityBitmap.h"

namespace {

// Across the rim: a few pixels of the disc, the ramp where the rim cuts the pixels, a few
// pixels of background, each counted from the first pixel below the half level.
constexpr int kRamp = 4;             // the ramp spans this far either side
constexpr int kDiscPixels = 6;       // pixels inside it that give the disc's level
constexpr int kBackgroundPixels = 4;  // pixels outside it that give the background's
// Rows and columns within this fraction of the radius from the centre: they cross the rim
// at no more than about 45 degrees, so its ramp stays short along them.
constexpr double kLineSpan = 0.7;

struct SPoint {
    double x, y;
};

// One line across the rim: v(t) is the brightness at position t along it, t counting pixels,
// dir (+1 or -1) pointing out of the disc. Returns the rim's position on the line.
template <typename Value>
std::optional<double> RimOnLine(Value v, int tExpected, int dir, int tLow, int tHigh, int search,
                                double minContrast) {
    const int reach = kRamp + std::max(kDiscPixels, kBackgroundPixels) + 1;
    auto inside = [&](int t) { return t - reach >= tLow && t + reach <= tHigh; };
    // The strongest levels near the expected rim set the half level the rim crosses.
    double hi = -1e300, lo = 1e300;
    for (int j = -search; j <= search; ++j) {
        const int t = tExpected + dir * j;
        if (t < tLow || t > tHigh) continue;
        hi = std::max(hi, v(t));
        lo = std::min(lo, v(t));
    }
    if (!(hi - lo >= minContrast)) return std::nullopt;
    const double half = (hi + lo) / 2;
    // The crossing from the disc to the background nearest the expected rim.
    std::optional<int> crossing;
    for (int j = -search + 1; j <= search; ++j) {
        const int t = tExpected + dir * j;
        if (!inside(t)) continue;
        if (v(t) < half && v(t - dir) >= half) {
            if (!crossing || std::abs(t - tExpected) < std::abs(*crossing - tExpected)) crossing = t;
        }
    }
    if (!crossing) return std::nullopt;
    const int tc = *crossing;
    // The disc's level as a straight line through its pixels inside the ramp, carried on
    // across the ramp: lighting that falls off towards the rim must not move the rim.
    double sumT = 0, sumV = 0, sumTT = 0, sumTV = 0;
    for (int j = 0; j < kDiscPixels; ++j) {
        const int t = -(kRamp + 1 + j);  // outwards from tc: negative inside
        const double value = v(tc + dir * t);
        sumT += t;
        sumV += value;
        sumTT += t * t;
        sumTV += t * value;
    }
    const double n = kDiscPixels;
    const double slope = (n * sumTV - sumT * sumV) / (n * sumTT - sumT * sumT);
    const double offset = (sumV - slope * sumT) / n;
    auto disc = [&](int j) { return offset + slope * j; };  // j counted outwards from tc
    double background = 0;
    for (int j = 0; j < kBackgroundPixels; ++j) background += v(tc + dir * (kRamp + 1 + j));
    background /= kBackgroundPixels;
    if (!(disc(0) - background >= (hi - lo) / 2)) return std::nullopt;
    // The lit length: each ramp pixel counts with the part of it the disc lights, so the rim
    // lies where a sharp edge would give the same light. Noise averages out (nothing clipped).
    double lit = 0;
    for (int j = -kRamp; j <= kRamp; ++j)
        lit += (v(tc + dir * j) - background) / (disc(j) - background);
    return tc - dir * (kRamp + 0.5) + dir * lit;
}

struct SFit {
    double cx, cy, r, rms;
};

// Least squares of the distances from the circle: an algebraic fit to start from, then
// Gauss-Newton steps on the geometric distances.
std::optional<SFit> FitCircle(const std::vector<SPoint>& pts, double x0, double y0) {
    const Eigen::Index n = static_cast<Eigen::Index>(pts.size());
    if (n < 3) return std::nullopt;
    // Coordinates about the rough centre keep the normal equations well conditioned.
    Eigen::MatrixXd a(n, 3);
    Eigen::VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x = pts[static_cast<size_t>(i)].x - x0, y = pts[static_cast<size_t>(i)].y - y0;
        a(i, 0) = x;
        a(i, 1) = y;
        a(i, 2) = 1;
        b(i) = -(x * x + y * y);
    }
    const Eigen::Vector3d k = a.colPivHouseholderQr().solve(b);
    double cx = -k(0) / 2, cy = -k(1) / 2;
    const double r2 = cx * cx + cy * cy - k(2);
    if (!(r2 > 0)) return std::nullopt;
    double r = std::sqrt(r2);

    Eigen::MatrixXd jac(n, 3);
    Eigen::VectorXd res(n);
    for (int iter = 0; iter < 20; ++iter) {
        for (Eigen::Index i = 0; i < n; ++i) {
            const double dx = pts[static_cast<size_t>(i)].x - x0 - cx;
            const double dy = pts[static_cast<size_t>(i)].y - y0 - cy;
            const double d = std::hypot(dx, dy);
            if (!(d > 0)) return std::nullopt;
            res(i) = d - r;
            jac(i, 0) = -dx / d;
            jac(i, 1) = -dy / d;
            jac(i, 2) = -1;
        }
        const Eigen::Vector3d step = jac.colPivHouseholderQr().solve(-res);
        cx += step(0);
        cy += step(1);
        r += step(2);
        if (!step.allFinite() || !(r > 0)) return std::nullopt;
        if (step.norm() < 1e-10) break;
    }
    double sum2 = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double d = std::hypot(pts[static_cast<size_t>(i)].x - x0 - cx,
                                    pts[static_cast<size_t>(i)].y - y0 - cy);
        sum2 += (d - r) * (d - r);
    }
    return SFit{cx + x0, cy + y0, r, std::sqrt(sum2 / static_cast<double>(n))};
}

}  // namespace

std::optional<SMirrorCircle> FitMirrorCircle(const CIntensityBitmap& image, double roughX,
                                             double roughY, double roughRadius) {
    const int w = image.m_nWidth, h = image.m_nHeight;
    if (!image.HasSums() || image.m_nFrames <= 0 || w < 1 || h < 1) return std::nullopt;
    if (!std::isfinite(roughX) || !std::isfinite(roughY) || !(roughRadius >= 8) ||
        !(roughRadius < 1e5))
        return std::nullopt;
    const CImageRows<const int> sums = image.SumRows();
    // A rim that rises by less than a quarter of the picture's range is no rim.
    const double minContrast = 0.25 * (image.m_nMax - image.m_nMin);
    // The rough frame may be a few pixels off (it is truncated, and its scans cut chords).
    const int search = std::max(8, static_cast<int>(roughRadius * 0.08));

    std::vector<SPoint> pts;
    int sides[4] = {0, 0, 0, 0};  // right, left, down, up
    const int span = static_cast<int>(roughRadius * kLineSpan);
    for (int j = -span; j <= span; ++j) {
        const double chord = std::sqrt(roughRadius * roughRadius - double(j) * j);
        const int y = static_cast<int>(std::lround(roughY)) + j;
        if (y >= 0 && y < h) {
            const int* row = sums.Row(y);
            auto along = [row](int t) { return static_cast<double>(row[t]); };
            for (int dir : {+1, -1}) {
                const int t = static_cast<int>(std::lround(roughX + dir * chord));
                if (auto e = RimOnLine(along, t, dir, 0, w - 1, search, minContrast)) {
                    pts.push_back({*e, static_cast<double>(y)});
                    ++sides[dir > 0 ? 0 : 1];
                }
            }
        }
        const int x = static_cast<int>(std::lround(roughX)) + j;
        if (x >= 0 && x < w) {
            auto along = [&sums, x](int t) { return static_cast<double>(sums.At(x, t)); };
            for (int dir : {+1, -1}) {
                const int t = static_cast<int>(std::lround(roughY + dir * chord));
                if (auto e = RimOnLine(along, t, dir, 0, h - 1, search, minContrast)) {
                    pts.push_back({static_cast<double>(x), *e});
                    ++sides[dir > 0 ? 2 : 3];
                }
            }
        }
    }
    // The rim must be seen all round, on most of the lines that cross it.
    const int wanted = std::max(4, span / 2);
    for (int s : sides)
        if (s < wanted) return std::nullopt;

    auto fit = FitCircle(pts, roughX, roughY);
    if (!fit) return std::nullopt;
    // Points off the circle (a speck of dust, a reflection on the rim) are dropped once.
    std::vector<double> dev;
    dev.reserve(pts.size());
    for (const SPoint& p : pts) dev.push_back(std::abs(std::hypot(p.x - fit->cx, p.y - fit->cy) - fit->r));
    std::vector<double> sorted = dev;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                     sorted.end());
    const double limit = std::max(0.25, 4 * 1.4826 * sorted[sorted.size() / 2]);
    std::vector<SPoint> kept;
    for (size_t i = 0; i < pts.size(); ++i)
        if (dev[i] <= limit) kept.push_back(pts[i]);
    if (kept.size() < pts.size() * 3 / 4) return std::nullopt;
    if (kept.size() < pts.size()) fit = FitCircle(kept, fit->cx, fit->cy);
    if (!fit || !(fit->rms <= 0.5)) return std::nullopt;
    // The rim must lie in the picture: the lines reached it, so its centre does too.
    if (!(fit->cx >= 0 && fit->cx <= w - 1 && fit->cy >= 0 && fit->cy <= h - 1)) return std::nullopt;
    return SMirrorCircle{fit->cx, fit->cy, fit->r, fit->rms, static_cast<int>(kept.size())};
}
