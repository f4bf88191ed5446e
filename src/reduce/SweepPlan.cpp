#include "SweepPlan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TesterGeometry.h"

namespace {

// The sweep reaches this far before the first expected null and beyond the last: the mirror
// under test is rarely the target (a sphere, an overcorrected paraboloid, a zone).
double Margin(double span) { return std::max(0.25, 0.15 * span); }

// A zone's reading for the target conic: its normal intercept, or for a fixed source the
// point halfway between the source (at `source`) and the traced knife null.
double ExpectedReading(const SSweepPlanInput& in, double h, double source) {
    const double z = ConicSag(h, in.dRoc, in.dTargetConic);
    const double normal = ConicNormalIntercept(h, in.dRoc, in.dTargetConic);
    if (in.bMovingSource) return normal;
    return source + KnifeFromNormal(h, z, source, normal - source) / 2;
}

// Stage travel per mm of reading: the fixed-source knife moves twice as far.
double StagePerReading(const SSweepPlanInput& in) { return in.bMovingSource ? 1.0 : 2.0; }

// Whole microsteps of the stand. The stage controller truncates a distance to whole
// microsteps, and n times the microstep divided by it can come out a hair below n: the move is
// a ten-millionth of a microstep more, which the truncation takes away again.
double Microsteps(const SSweepPlanInput& in, double mm) {
    return (std::max(1.0, std::round(mm / in.dMicrostep)) + 1e-7) * in.dMicrostep;
}

}  // namespace

double PlannedKnifeOffset(const SSweepPlanInput& in, double reading) {
    // Brightness of a point at radius rho and angle theta with the knife edge at k across the
    // slit's image: clamp(1/2 - (u - k)/w), u = 2 rho cos(theta) (X(rho) - L) / R on the
    // readings' scale (both testers), X the point's normal intercept.
    const double h0 = in.dObstruction / 2, H = in.dDiameter / 2, w = in.dSlit;
    constexpr int kRings = 48, kAngles = 48;
    std::vector<double> tilt, weight;
    for (int i = 0; i < kRings; ++i) {
        const double rho = h0 + (H - h0) * (i + 0.5) / kRings;
        const double X = ConicNormalIntercept(rho, in.dRoc, in.dTargetConic);
        tilt.push_back(2 * rho * (X - reading) / in.dRoc);
        weight.push_back(rho);
    }
    double total = 0;
    for (double v : weight) total += v;
    auto mean = [&](double k) {
        double sum = 0;
        for (int i = 0; i < kRings; ++i) {
            double ring = 0;
            for (int j = 0; j < kAngles; ++j) {
                const double u = tilt[static_cast<size_t>(i)] *
                                 std::cos(std::numbers::pi * (j + 0.5) / kAngles);
                ring += std::clamp(0.5 - (u - k) / w, 0.0, 1.0);
            }
            sum += weight[static_cast<size_t>(i)] * ring / kAngles;
        }
        return sum / total;
    };
    // The brightness rises with k; bisect within the widest tilt plus the slit.
    double spread = w;
    for (double t : tilt) spread = std::max(spread, std::abs(t) + w);
    double lo = -spread, hi = spread;
    const double share = std::clamp(in.dBrightShare, 0.0, 1.0);
    // To a millionth of the slit's image.
    while (hi - lo > 1e-6 * w) {
        const double mid = (lo + hi) / 2;
        (mean(mid) < share ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

std::optional<SSweepPlan> PlanSweep(const SSweepPlanInput& in, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<SSweepPlan> {
        if (error) *error = why;
        return std::nullopt;
    };
    const double H = in.dDiameter / 2;
    if (!(in.dDiameter > 0) || !std::isfinite(in.dDiameter))
        return fail("the mirror's diameter must be a positive number of mm");
    if (!(in.dRoc > H) || !std::isfinite(in.dRoc))
        return fail("the radius of curvature must exceed the mirror's radius");
    if (!((1 + in.dTargetConic) * H * H < 0.99 * in.dRoc * in.dRoc))
        return fail("the target conic does not fit a mirror of this diameter and radius");
    if (!(in.dSlit > 0) || !(in.dMicrostep > 0) || !(in.dMaxIncrement > 0) ||
        in.nPointsPerNull < 3)
        return fail("the slit, the stage's least move and the largest step must be positive, "
                    "and at least three steps wanted per null");
    if (in.zoneRadius.empty()) return fail("no zones");
    for (size_t z = 0; z < in.zoneRadius.size(); ++z)
        if (!(in.zoneRadius[z] > 0) || in.zoneRadius[z] > H + 1e-9 ||
            (z > 0 && !(in.zoneRadius[z] > in.zoneRadius[z - 1])))
            return fail("the zone radii must increase within the mirror");

    SSweepPlan plan;
    // The fixed source stands where the sweep starts, which depends on the readings: a few
    // rounds settle it.
    double start = in.dRoc - 0.5, lo = 0, hi = 0;
    for (int round = 0; round < (in.bMovingSource ? 1 : 4); ++round) {
        lo = INFINITY;
        hi = -INFINITY;
        for (double h : in.zoneRadius) {
            const double r = ExpectedReading(in, h, start);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        start = lo - Margin(hi - lo);
    }
    const double source = start;
    const double first = lo - Margin(hi - lo), last = hi + Margin(hi - lo);

    // Every zone's straight part around its expected null.
    // A zone the plan expects flat still gets the steps a tenth of the slit's image would
    // need: the knife rests where it likes within the band.
    std::vector<double> stepHalf;
    for (double h : in.zoneRadius) {
        SPlannedZone zone;
        zone.dRadius = h;
        zone.dReading = ExpectedReading(in, h, source);
        SSweepPlanInput edge = in;
        const double mid = PlannedKnifeOffset(in, zone.dReading);
        double k = std::abs(mid);
        for (double sign : {-1.0, 1.0}) {
            if (!(in.dBrightShareTolerance > 0)) break;
            edge.dBrightShare = in.dBrightShare + sign * in.dBrightShareTolerance;
            const double off = PlannedKnifeOffset(edge, zone.dReading);
            k = std::max(k, std::abs(mid + 0.75 * (off - mid)));
        }
        // Both halves of the zone unsaturated: 2 h |X - L| / R below w/2 - |k|.
        zone.dStraightHalf = std::max(0.0, in.dSlit / 2 - k) * in.dRoc / (2 * h);
        stepHalf.push_back(std::max(zone.dStraightHalf, 0.1 * in.dSlit / 2 * in.dRoc / (2 * h)));
        plan.zones.push_back(zone);
    }

    // The step wanted at a reading L: the coarse one, finer within reach of a zone whose
    // straight part it must sample nPointsPerNull times.
    const double perReading = StagePerReading(in);
    // The coarse step is also what the budget alone allows over the range (a microstep more
    // than the even share, so the rounding to whole microsteps cannot add a step): a budget
    // below what the coarse steps need coarsens them too instead of being exceeded.
    const int budget = std::max(in.nMaxSteps, 2);
    const double coarse = std::max({in.dMaxIncrement, (last - first) / 60,
                                    (last - first) / (budget - 1) + in.dMicrostep / perReading});
    auto wanted = [&](double L, double scale) {
        double step = coarse;
        for (size_t i = 0; i < plan.zones.size(); ++i) {
            const double half = stepHalf[i];
            const double fine = scale * 2 * half / (in.nPointsPerNull - 1);
            if (std::abs(L - plan.zones[i].dReading) <= half + coarse) step = std::min(step, fine);
        }
        return std::max({step, in.dMinIncrement, in.dMicrostep / perReading});
    };
    // Stage positions from the source's own start in whole microsteps; over the budget the
    // fine steps coarsen by a common factor (found by bisection) until it holds.
    auto build = [&](double scale, std::vector<double>* moves) {
        std::vector<double> stage{source + (first - source) * perReading};
        moves->clear();
        double L = first;
        while (L < last && stage.size() <= static_cast<size_t>(budget) * 4) {
            const double move = Microsteps(in, wanted(L, scale) * perReading);
            moves->push_back(move);
            stage.push_back(stage.back() + move);
            L += move / perReading;
        }
        return stage;
    };
    plan.stage = build(1.0, &plan.moves);
    if (plan.Steps() > in.nMaxSteps) {
        double lo = 1.0, hi = 1.0;
        while (static_cast<int>(build(hi, &plan.moves).size()) > in.nMaxSteps && hi < 1e6) hi *= 2;
        for (int iter = 0; iter < 30; ++iter) {
            const double mid = (lo + hi) / 2;
            (static_cast<int>(build(mid, &plan.moves).size()) > in.nMaxSteps ? lo : hi) = mid;
        }
        plan.stage = build(hi, &plan.moves);
    }
    plan.dIncrement = 0;
    plan.dFinest = INFINITY;
    for (double step : plan.moves) {
        plan.dIncrement = std::max(plan.dIncrement, step);
        plan.dFinest = std::min(plan.dFinest, step);
    }
    plan.bUniform = plan.dFinest == plan.dIncrement;
    for (SPlannedZone& z : plan.zones) {
        z.dStage = source + (z.dReading - source) * perReading;
        const double a = source + (z.dReading - z.dStraightHalf - source) * perReading;
        const double b = source + (z.dReading + z.dStraightHalf - source) * perReading;
        z.nPoints = static_cast<int>(std::count_if(plan.stage.begin(), plan.stage.end(),
                                                   [&](double s) { return s >= a && s <= b; }));
    }
    plan.dSeconds = plan.Steps() * in.dSecondsPerStep;
    return plan;
}

SSweepPlan UniformPlan(const SSweepPlanInput& in, const SSweepPlan& plan, int maxSteps) {
    SSweepPlan out = plan;
    if (plan.stage.size() < 2 || maxSteps < 2) return out;
    const double span = plan.End() - plan.Start();
    double step = Microsteps(in, plan.dFinest);
    if (span / step + 1 > maxSteps) step = Microsteps(in, span / (maxSteps - 1) + in.dMicrostep / 2);
    const int steps = static_cast<int>(std::ceil(span / step - 1e-9)) + 1;
    out.stage.clear();
    out.moves.assign(static_cast<size_t>(steps - 1), step);
    for (int s = 0; s < steps; ++s) out.stage.push_back(plan.Start() + s * step);
    out.bUniform = true;
    out.dIncrement = out.dFinest = step;
    const double perReading = StagePerReading(in);
    for (SPlannedZone& z : out.zones) {
        const double a = z.dStage - z.dStraightHalf * perReading, b = z.dStage + z.dStraightHalf * perReading;
        z.nPoints = static_cast<int>(std::count_if(out.stage.begin(), out.stage.end(),
                                                   [&](double s) { return s >= a && s <= b; }));
    }
    out.dSeconds = out.Steps() * in.dSecondsPerStep;
    return out;
}
