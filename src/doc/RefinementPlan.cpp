#include "RefinementPlan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

struct SRange {
    double lo, hi, step;
    double priority;  // larger first
    int zone;
};

}  // namespace

SRefinementPlan PlanRefinement(const SRefinementInput& in) {
    SRefinementPlan plan;
    if (in.sweep.size() < 2 || in.nBudget <= 0 || in.nPointsWanted < 2) return plan;
    // The ends of what has been measured so far.
    double first = std::min(in.sweep.front(), in.sweep.back());
    double last = std::max(in.sweep.front(), in.sweep.back());
    for (double d : in.done) {
        first = std::min(first, d);
        last = std::max(last, d);
    }
    const double span = last - first;
    // The sweep's own step where it is coarsest: a revisit is finer than that.
    double coarse = 0;
    for (size_t s = 1; s < in.sweep.size(); ++s)
        coarse = std::max(coarse, std::abs(in.sweep[s] - in.sweep[s - 1]));
    if (!(coarse > 0)) return plan;

    std::vector<SRange> ranges;
    for (size_t z = 0; z < in.zones.size(); ++z) {
        const SPreciseZone& zone = in.zones[z];
        const int points = z < in.points.size() ? in.points[z] : 0;
        if (zone.nFlags & kPreciseOffImage) continue;  // no step can help a circle off the picture
        if (!zone.HasNull()) {
            // Followed past the end it points to, as far again as a third of the sweep, in
            // five steps: once a round finds the null, the next places it with fine steps.
            const double reach = std::max(0.5, span / 3), step = std::max(coarse, reach / 5);
            if (zone.nFlags & kPreciseNullBeyond)
                ranges.push_back({last + step, last + reach, step, 1e9, static_cast<int>(z)});
            else if (zone.nFlags & kPreciseNullBefore)
                ranges.push_back({first - reach, first - step, step, 1e9, static_cast<int>(z)});
            continue;
        }
        const bool flat = zone.nFlags & (kPreciseFlatNull | kPreciseFewSteps);
        const bool few = points > 0 && points < 4;
        const bool loose = zone.dSigma > in.dSigmaTarget;
        if (!flat && !few && !loose) continue;
        // Around the reading, over its error and at least the measured steps either side,
        // finer than those steps: the spacing of what was measured nearest the reading.
        std::vector<double> measured = in.done;
        measured.insert(measured.end(), in.sweep.begin(), in.sweep.end());
        std::sort(measured.begin(), measured.end());
        double local = coarse;
        const auto at = std::lower_bound(measured.begin(), measured.end(), zone.dRoc);
        if (at != measured.begin() && at != measured.end()) local = *at - *(at - 1);
        if (!(local > 0)) local = coarse;
        const double half = std::max(3 * zone.dSigma, 1.5 * local);
        const double step = std::min(2 * half / (in.nPointsWanted - 1), local / 2);
        ranges.push_back({zone.dRoc - half, zone.dRoc + half, step,
                          zone.dSigma / in.dSigmaTarget + (flat || few ? 10 : 0), static_cast<int>(z)});
    }
    // The most needed first, as long as the budget lasts; positions of ranges that overlap
    // are shared (a position within half a step of one already planned is not repeated).
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const SRange& a, const SRange& b) { return a.priority > b.priority; });
    std::vector<double> planned;
    auto taken = [&](double x, double step) {
        auto near = [&](double p) { return std::abs(p - x) < step / 2; };
        return std::any_of(planned.begin(), planned.end(), near) ||
               std::any_of(in.done.begin(), in.done.end(), near);
    };
    for (const SRange& r : ranges) {
        std::vector<double> mine;
        const int n = std::max(2, static_cast<int>(std::ceil((r.hi - r.lo) / r.step - 1e-9)) + 1);
        for (int i = 0; i < n; ++i) {
            const double x = r.lo + (r.hi - r.lo) * i / (n - 1);
            if (!taken(x, r.step)) mine.push_back(x);
        }
        if (planned.size() + mine.size() > static_cast<size_t>(in.nBudget)) {
            ++plan.nLeftOut;
            continue;
        }
        planned.insert(planned.end(), mine.begin(), mine.end());
        // A zone whose range others' positions already cover is revisited all the same.
        plan.zones.push_back(r.zone);
    }
    std::sort(planned.begin(), planned.end());
    std::sort(plan.zones.begin(), plan.zones.end());
    plan.readings = std::move(planned);
    return plan;
}
