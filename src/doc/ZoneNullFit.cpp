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
    if (hi < lo || hi - lo + 1 < kFlatSteps) return;
    zone->dSigma = std::max(zone->dSigma, std::abs(x[hi] - x[lo]) / std::sqrt(12.0));
    zone->nFlags |= kPreciseFlatNull;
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
        } else {
            candidate.zone.dRoc = x[w.a] - d[w.a] * (x[w.b] - x[w.a]) / (d[w.b] - d[w.a]);
            candidate.zone.dSigma = bracket / 2;
            candidate.zone.nFlags |= kPreciseFewSteps;
            candidate.dSlope = (d[w.b] - d[w.a]) / (x[w.b] - x[w.a]);
            candidate.nPoints = 2;
        }
        if (!std::isfinite(candidate.zone.dRoc)) continue;
        if (!found || candidate.zone.dSigma < result.zone.dSigma) result = candidate;
        found = true;
    }
    if (!found) return SZoneNullFit{};
    if (windows.size() > 1) result.zone.nFlags |= kPreciseSeveralNulls;
    return result;
}
