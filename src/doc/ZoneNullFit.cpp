#include "ZoneNullFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

namespace {

// Away from its null a zone's difference bends and then saturates, as one side of the zone
// goes wholly dark and the other wholly bright. With the knife held at mid brightness it stays
// straight to about three quarters of its largest value; half is well inside that.
constexpr double kLinearPart = 0.5;
// When fewer steps than this lie in the linear half, the window reaches further out.
constexpr size_t kWantedPoints = 4;
constexpr double kWiderPart = 0.8;
// A trend counts when the slope is this many standard errors away from zero.
constexpr double kTrendSignificance = 5;
// Steps near zero around a null that make it a flat stretch.
constexpr size_t kFlatSteps = 5;
// A window of steps is straight while its misfit stays within this many standard deviations
// of the chi-square that noise alone gives.
constexpr double kStraightSignificance = 3;
// The share of the parabola's shift of the zero that enters the error: calibrated on the
// virtual stand (scripts/precise-accuracy.sh, the calibration set) so that the errors lie
// within one, two and three sigma as often as a normal error does.
constexpr double kCurvatureWeight = 0.8;

struct SLine {
    double x0 = 0, sigma = 0, slope = 0;
    double slopeSigma = 0;  // standard error of the slope
};

// Least squares d = a + b x through points [first, last]; the zero and its standard error
// from the residuals (the calibration-line formula). Nothing for a degenerate line.
std::optional<SLine> FitLine(const std::vector<double>& x, const std::vector<double>& d,
                             size_t first, size_t last) {
    const size_t n = last - first + 1;
    double mx = 0, md = 0;
    for (size_t i = first; i <= last; ++i) {
        mx += x[i];
        md += d[i];
    }
    mx /= static_cast<double>(n);
    md /= static_cast<double>(n);
    double sxx = 0, sxd = 0;
    for (size_t i = first; i <= last; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxd += (x[i] - mx) * (d[i] - md);
    }
    if (!(sxx > 0) || sxd == 0) return std::nullopt;
    const double b = sxd / sxx;
    const double x0 = mx - md / b;
    double sse = 0;
    for (size_t i = first; i <= last; ++i) {
        const double r = d[i] - (md + b * (x[i] - mx));
        sse += r * r;
    }
    SLine line{x0, 0, b, 0};
    if (n > 2) {
        const double s2 = sse / static_cast<double>(n - 2);
        line.sigma = std::sqrt(s2 / (b * b) * (1.0 / static_cast<double>(n) + (x0 - mx) * (x0 - mx) / sxx));
        line.slopeSigma = std::sqrt(s2 / sxx);
    }
    if (!std::isfinite(line.x0) || !std::isfinite(line.sigma)) return std::nullopt;
    return line;
}

// A zone whose difference stays at zero over several steps around its null, with ramps on
// either side: the knife lit (or darkened) the whole zone there, both halves alike, so the
// steps say only that the null lies somewhere in that stretch. The reading stands, but its
// error is at least that of a null anywhere in the stretch, and the zone is flagged. A straight
// difference stays within one step's change of zero on two or three steps only.
void FlagFlatNull(const std::vector<double>& x, const std::vector<double>& d, size_t first,
                  size_t last, size_t a, size_t b, const SLine& line, SPreciseZone* zone) {
    if (last <= first) return;
    const double step = std::abs(x[last] - x[first]) / static_cast<double>(last - first);
    const double small = std::abs(line.slope) * step;
    size_t lo = a, hi = b;
    if (std::abs(d[a]) <= small) {
        while (lo > first && std::abs(d[lo - 1]) <= small) --lo;
    } else {
        lo = b;
    }
    if (std::abs(d[b]) <= small) {
        while (hi < last && std::abs(d[hi + 1]) <= small) ++hi;
    } else {
        hi = a;
    }
    // As many steps and as long a stretch as kFlatSteps average steps make: a straight
    // difference sampled by the dense steps of a refinement stays near zero on several of
    // them, but only over about two steps' length.
    if (hi < lo || hi - lo + 1 < kFlatSteps ||
        std::abs(x[hi] - x[lo]) < static_cast<double>(kFlatSteps - 1) * step)
        return;
    // The null may lie anywhere in the stretch, and the line's zero need not be its middle:
    // the farther end lies within two sigma.
    const double farther = std::max(std::abs(x[hi] - line.x0), std::abs(x[lo] - line.x0));
    zone->dSigma = std::max(zone->dSigma, farther / 2);
    zone->nFlags |= kPreciseFlatNull;
}

// The zero nearest `near` of the least-squares parabola through points [first, last]: how far
// the bend of the difference within the window moves the line's zero. Nothing when the
// parabola has no real zero.
std::optional<double> QuadraticZero(const std::vector<double>& x, const std::vector<double>& d,
                                    size_t first, size_t last, double near) {
    // In t = x - near, which keeps the normal equations well scaled.
    double s[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};
    for (size_t i = first; i <= last; ++i) {
        const double t = x[i] - near;
        double p = 1;
        for (int k = 0; k < 5; ++k) {
            s[k] += p;
            if (k < 3) r[k] += p * d[i];
            p *= t;
        }
    }
    // Cramer's rule on the 3x3 normal equations.
    auto det3 = [](double a, double b, double c, double e, double f, double g, double h, double i,
                   double j) { return a * (f * j - g * i) - b * (e * j - g * h) + c * (e * i - f * h); };
    const double det = det3(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (!(std::abs(det) > 0)) return std::nullopt;
    const double c0 = det3(r[0], s[1], s[2], r[1], s[2], s[3], r[2], s[3], s[4]) / det;
    const double c1 = det3(s[0], r[0], s[2], s[1], r[1], s[3], s[2], r[2], s[4]) / det;
    const double c2 = det3(s[0], s[1], r[0], s[1], s[2], r[1], s[2], s[3], r[2]) / det;
    if (c2 == 0) return c1 != 0 ? std::optional<double>(near - c0 / c1) : std::nullopt;
    const double disc = c1 * c1 - 4 * c2 * c0;
    if (disc < 0) return std::nullopt;
    const double root = std::sqrt(disc);
    // The smaller root in t, computed without cancellation.
    const double qq = -0.5 * (c1 + std::copysign(root, c1));
    const double t1 = qq / c2, t2 = qq != 0 ? c0 / qq : t1;
    const double t = std::abs(t1) < std::abs(t2) ? t1 : t2;
    if (!std::isfinite(t)) return std::nullopt;
    return near + t;
}

// The noise of one step's difference, from the steps themselves: each inner step against the
// straight line through its two neighbours, whose misfit has the variance of three steps'
// noise weighted by where it lies between them. The median of the misfits, which the few
// steps at a bend or at the edge of a plateau do not move, scaled to a standard deviation.
double DifferenceNoise(const std::vector<double>& x, const std::vector<double>& d) {
    std::vector<double> misfit;
    for (size_t i = 1; i + 1 < x.size(); ++i) {
        const double t = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        if (!(t > 0 && t < 1)) continue;
        const double line = d[i - 1] + t * (d[i + 1] - d[i - 1]);
        misfit.push_back(std::abs(d[i] - line) / std::sqrt(1 + t * t + (1 - t) * (1 - t)));
    }
    if (misfit.empty()) return 0.0;
    const auto middle = misfit.begin() + static_cast<std::ptrdiff_t>(misfit.size() / 2);
    std::nth_element(misfit.begin(), middle, misfit.end());
    return 1.4826 * *middle;
}

// Whether the points [first, last] lie on one straight line to within the noise: the
// residuals' chi-square per degree of freedom no larger than noise alone gives at about three
// standard deviations. The noise has a floor of a part in a million of the largest difference,
// so exact differences still allow for rounding.
bool Straight(const std::vector<double>& x, const std::vector<double>& d, size_t first,
              size_t last, double noise) {
    const size_t n = last - first + 1;
    if (n < 3) return true;
    auto line = FitLine(x, d, first, last);
    if (!line) return false;
    double chi2 = 0;
    for (size_t i = first; i <= last; ++i) {
        const double r = d[i] - line->slope * (x[i] - line->x0);
        chi2 += r * r;
    }
    const double dof = static_cast<double>(n - 2);
    chi2 /= noise * noise * dof;
    // The chi-square's upper quantile per degree of freedom (Wilson and Hilferty's cube):
    // right for a few degrees of freedom too, where the distribution is far from normal.
    const double c = 2 / (9 * dof);
    const double q = 1 - c + kStraightSignificance * std::sqrt(c);
    return chi2 <= q * q * q;
}

// The steps around the sign change (a, b) on which the difference is one straight line: the
// window grows from the bracketing pair a step at a time, the nearer side to the crossing
// first, within [first, last], while the line still fits. Away from its null a zone's two
// halves do not saturate at once: the knife, held at the whole disc's mean brightness, can
// stand near the edge of the slit's image for the inner zones of a fast mirror, so one half
// goes wholly bright or dark a little off the null and the difference bends to half its
// slope there. A line through both slopes has its zero off the null; only the steep part
// belongs to the line. *previous gets the window before the last step added (the same when
// nothing was added).
std::pair<size_t, size_t> StraightWindow(const std::vector<double>& x, const std::vector<double>& d,
                                         size_t first, size_t last, size_t a, size_t b,
                                         double noise, std::pair<size_t, size_t>* previous) {
    size_t lo = std::min(a, b), hi = std::max(a, b);
    *previous = {lo, hi};
    for (;;) {
        const bool canLow = lo > first, canHigh = hi < last;
        if (!canLow && !canHigh) break;
        // The side whose next step lies nearer the crossing in difference goes first.
        bool lowFirst = canLow;
        if (canLow && canHigh) lowFirst = std::abs(d[lo - 1]) <= std::abs(d[hi + 1]);
        bool grown = false;
        for (int attempt = 0; attempt < 2 && !grown; ++attempt) {
            const bool low = (attempt == 0) == lowFirst;
            if (low ? !canLow : !canHigh) continue;
            // One step, or two when the first alone looks off: a single noisy step does not
            // end the window, a bend (which every further step shows more) does.
            for (size_t reach = 1; reach <= 2 && !grown; ++reach) {
                if (low ? lo < first + reach : hi + reach > last) break;
                const size_t nlo = low ? lo - reach : lo, nhi = low ? hi : hi + reach;
                // A step either side of the pair is always taken: a line needs three points,
                // and one noisy step beside the crossing must not decide alone.
                const bool beside = low ? nlo + 1 >= std::min(a, b) : nhi <= std::max(a, b) + 1;
                if (beside || Straight(x, d, nlo, nhi, noise)) {
                    *previous = {lo, hi};
                    lo = nlo;
                    hi = nhi;
                    grown = true;
                }
            }
        }
        if (!grown) break;
    }
    return {lo, hi};
}

}  // namespace

SZoneNullFit FitZoneNull(const std::vector<double>& roc, const std::vector<double>& diff) {
    SZoneNullFit result;
    // The measured steps only, in order.
    std::vector<double> x, d;
    for (size_t s = 0; s < roc.size() && s < diff.size(); ++s) {
        if (std::isfinite(diff[s]) && std::isfinite(roc[s])) {
            x.push_back(roc[s]);
            d.push_back(diff[s]);
        }
    }
    if (x.size() < 2) return result;
    double largest = 0;
    for (double v : d) largest = std::max(largest, std::abs(v));
    const double noise = DifferenceNoise(x, d);

    // Each sign change between neighbouring measured steps (exact zeros are passed over: they
    // join the window of the change around them).
    std::vector<std::pair<size_t, size_t>> changes;
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i] == 0) continue;
        size_t j = i + 1;
        while (j < d.size() && d[j] == 0) ++j;
        if (j < d.size() && (d[i] < 0) != (d[j] < 0)) changes.emplace_back(i, j);
        i = j - 1;
    }
    if (changes.empty()) {
        // The zone's own trend: where a line through all its steps reaches zero, when the
        // difference changes along the sweep by clearly more than its noise (a zone that
        // stays saturated tells nothing).
        auto all = FitLine(x, d, 0, x.size() - 1);
        if (all && x.size() > 2 && std::abs(all->slope) > kTrendSignificance * all->slopeSigma) {
            result.dSlope = all->slope;
            const bool rising = x.back() > x.front();
            const double lo = rising ? x.front() : x.back(), hi = rising ? x.back() : x.front();
            if (all->x0 < lo) result.zone.nFlags |= kPreciseNullBefore;
            if (all->x0 > hi) result.zone.nFlags |= kPreciseNullBeyond;
        }
        return result;
    }

    struct SWindow {
        size_t first, last;
        size_t a, b;  // the bracketing pair
    };
    std::vector<SWindow> windows;
    for (const auto& change : changes) {
        // Plain names rather than a structured binding: the lambdas below capture them, which
        // clang before 16 (the fuzz build's compiler) does not allow for bindings.
        const size_t a = change.first, b = change.second;
        // Beyond the linear half a step is taken only while the difference still grows at
        // half the rate it crosses zero with: a point on the plateau does not.
        const double rate = std::abs((d[b] - d[a]) / (x[b] - x[a]));
        auto grow = [&](double limit, bool checkRate, size_t* first, size_t* last) {
            auto fits = [&](size_t from, size_t to) {
                if (std::abs(d[to]) > limit) return false;
                if (!checkRate) return true;
                const double step = (d[to] - d[from]) / (x[to] - x[from]);
                return (step > 0) == (d[b] > d[a]) && std::abs(step) >= rate / 2;
            };
            while (*first > 0 && fits(*first, *first - 1)) --*first;
            while (*last + 1 < d.size() && fits(*last, *last + 1)) ++*last;
        };
        size_t first = a, last = b;
        grow(kLinearPart * largest, false, &first, &last);
        if (last - first + 1 < kWantedPoints) grow(kWiderPart * largest, true, &first, &last);
        const bool seen = std::any_of(windows.begin(), windows.end(), [&](const SWindow& w) {
            return w.first == first && w.last == last;
        });
        if (!seen) windows.push_back({first, last, a, b});
    }

    bool found = false;
    for (const SWindow& w : windows) {
        SZoneNullFit candidate;
        candidate.zone.nFlags = 0;
        const double bracket = std::abs(x[w.b] - x[w.a]);
        std::optional<SLine> line;
        if (w.last - w.first + 1 >= 3) line = FitLine(x, d, w.first, w.last);
        // The line's zero belongs between the window's ends; one that falls far outside them
        // (or no line at all) leaves the straight interpolation between the bracketing pair.
        const double lo = std::min(x[w.first], x[w.last]) - bracket;
        const double hi = std::max(x[w.first], x[w.last]) + bracket;
        if (line && line->x0 >= lo && line->x0 <= hi) {
            candidate.zone.dRoc = line->x0;
            candidate.zone.dSigma = line->sigma;
            candidate.dSlope = line->slope;
            candidate.nPoints = static_cast<int>(w.last - w.first + 1);
            FlagFlatNull(x, d, w.first, w.last, w.a, w.b, *line, &candidate.zone);
            if (!(candidate.zone.nFlags & kPreciseFlatNull)) {
                // Where noise makes the difference cross zero more than once near the null,
                // the crossing nearest the zero of the line through the whole window is the
                // one to grow from.
                size_t ca = w.a, cb = w.b;
                for (const auto& change : changes) {
                    if (change.first < w.first || change.second > w.last) continue;
                    const double mid = (x[change.first] + x[change.second]) / 2;
                    if (std::abs(mid - line->x0) < std::abs((x[ca] + x[cb]) / 2 - line->x0)) {
                        ca = change.first;
                        cb = change.second;
                    }
                }
                std::pair<size_t, size_t> before;
                const auto [slo, shi] = StraightWindow(x, d, w.first, w.last, ca, cb,
                                                       std::max(noise, 1e-6 * largest), &before);
                const auto straight = FitLine(x, d, slo, shi);
                if (straight && straight->x0 >= lo && straight->x0 <= hi) {
                    candidate.zone.dRoc = straight->x0;
                    candidate.dSlope = straight->slope;
                    candidate.nPoints = static_cast<int>(shi - slo + 1);
                    candidate.dNoiseSigma = straight->sigma;
                    candidate.dWindowShift = 0;
                    if (before.second - before.first + 1 >= 3) {
                        if (auto prev = FitLine(x, d, before.first, before.second))
                            candidate.dWindowShift = std::abs(prev->x0 - straight->x0);
                    }
                    candidate.dStep = std::abs(x[shi] - x[slo]) / static_cast<double>(shi - slo);
                    if (shi - slo + 1 >= 5) {
                        if (auto q = QuadraticZero(x, d, slo, shi, straight->x0))
                            candidate.dCurvatureShift = std::abs(*q - straight->x0);
                    }
                    // The line's own error from the noise, and what the choice of window
                    // and the bend within it could have moved its zero by: the noise part
                    // alone would leave out the estimator's error, which does not average away
                    // over seeds.
                    candidate.zone.dSigma = std::hypot(straight->sigma, candidate.dWindowShift,
                                                       kCurvatureWeight * candidate.dCurvatureShift);
                }
            }
        } else {
            candidate.zone.dRoc = x[w.a] - d[w.a] * (x[w.b] - x[w.a]) / (d[w.b] - d[w.a]);
            candidate.zone.dSigma = bracket / 2;
            candidate.zone.nFlags |= kPreciseFewSteps;
            candidate.dSlope = (d[w.b] - d[w.a]) / (x[w.b] - x[w.a]);
            candidate.nPoints = 2;
        }
        if (!std::isfinite(candidate.zone.dRoc)) continue;
        // A line through three or more steps beats a crossing read between two: in moving air
        // a difference that crosses zero again between two steps away from the null would
        // otherwise win with the half step it is given for its sigma.
        const bool fitted = candidate.nPoints >= 3, fittedSoFar = found && result.nPoints >= 3;
        if (!found || (fitted && !fittedSoFar) ||
            (fitted == fittedSoFar && candidate.zone.dSigma < result.zone.dSigma))
            result = candidate;
        found = true;
    }
    if (!found) return SZoneNullFit{};
    if (windows.size() > 1) result.zone.nFlags |= kPreciseSeveralNulls;
    return result;
}
