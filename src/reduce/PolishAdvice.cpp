#include "PolishAdvice.h"

#include <algorithm>
#include <cmath>

namespace {

// The line c + b u under every point (u_i, e_i) that is highest at u = mid: the lower convex
// hull's edge over mid.
void LowestSupport(const std::vector<double>& u, const std::vector<double>& e, double mid, double* c,
                   double* b) {
    std::vector<size_t> hull;
    for (size_t i = 0; i < u.size(); ++i) {
        while (hull.size() >= 2) {
            const size_t p = hull[hull.size() - 2], q = hull.back();
            // Keep the hull turning upwards: q must lie below the line from p to i.
            const double cross = (u[q] - u[p]) * (e[i] - e[p]) - (e[q] - e[p]) * (u[i] - u[p]);
            if (cross <= 0)
                hull.pop_back();
            else
                break;
        }
        hull.push_back(i);
    }
    *b = 0;
    *c = e[hull.front()];
    for (size_t k = 0; k + 1 < hull.size(); ++k) {
        const size_t p = hull[k], q = hull[k + 1];
        if (u[q] >= mid || k + 2 == hull.size()) {
            *b = u[q] > u[p] ? (e[q] - e[p]) / (u[q] - u[p]) : 0.0;
            *c = e[p] - *b * u[p];
            return;
        }
    }
}

}  // namespace

SPolishAdvice AdvisePolishing(const SReductionInput& input, const SReductionResult& result) {
    SPolishAdvice a;
    if (!result.bOk || result.profile.size() < 2) return a;
    std::vector<double> u, e;
    for (const SProfileSample& p : result.profile) {
        u.push_back(p.dRadius * p.dRadius);
        e.push_back(p.dSurfaceNm);
    }
    // The area element h dh is du / 2: the removed volume is least where the target line is
    // highest at the middle of u.
    const double mid = (u.front() + u.back()) / 2;
    double c = 0, b = 0;
    LowestSupport(u, e, mid, &c, &b);
    for (size_t i = 0; i < u.size(); ++i) {
        const double r = std::max(0.0, e[i] - (c + b * u[i]));
        a.radius.push_back(result.profile[i].dRadius);
        a.removeNm.push_back(r);
        if (r > a.dMostRemoveNm) {
            a.dMostRemoveNm = r;
            a.dMostRemoveAt = result.profile[i].dRadius;
        }
    }
    for (const SZoneResult& z : result.zones) {
        SPolishZone p;
        p.dRadius = z.dRadius;
        p.bHasNull = z.bHasNull;
        p.dHeightNm = z.bHasNull ? z.dSurfaceNm : NAN;
        p.dRemoveNm = z.bHasNull ? std::max(0.0, z.dSurfaceNm - (c + b * z.dRadius * z.dRadius)) : NAN;
        a.zones.push_back(p);
    }
    const double target = input.dTargetConic;
    a.dCorrectionPercent = target != 0 ? 100 * result.summary.dConic / target : NAN;
    a.bOk = true;
    return a;
}
