#include "ZonalReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <random>

#include "CouderCriterion.h"
#include "ReadingPlausibility.h"
#include "ReductionPass.h"
#include "TesterGeometry.h"

namespace {

constexpr double kNmPerMm = 1e6;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The jackknife's standard error of a P-V understates what a feature sampled by a zone or two
// can hide (the leave-one-out figures vary less than the surface between the zones): the
// draws take it this many times, set so that on the calibration mirrors of
// scripts/reduction-coverage.sh the true P-V lies below pv-95 in 95 % of them.
constexpr double kSamplingScale = 2.0;

// A part of an error that could not be estimated adds nothing to the sum it enters.
double Known(double v) { return std::isfinite(v) ? v : 0.0; }

std::string Mm(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g mm", v);
    return buf;
}

// Nothing when the input can be reduced; else what is wrong with it.
std::optional<std::string> CheckInput(const SReductionInput& in) {
    if (in.zones.size() < 3)
        return "fewer than three zones (" + std::to_string(in.zones.size()) + " given)";
    if (!std::isfinite(in.dDiameter) || !(in.dDiameter > 0))
        return std::string("the mirror's diameter is missing or not a positive number of mm");
    if (!std::isfinite(in.dObstruction) || in.dObstruction < 0 || in.dObstruction >= in.dDiameter)
        return std::string(
            "the obstruction's diameter must be at least 0 and less than the mirror's");
    if (!std::isfinite(in.dWavelengthNm) || !(in.dWavelengthNm > 0))
        return std::string("the wavelength must be a positive number of nm");
    if (!std::isfinite(in.dTargetConic))
        return std::string("the target conic constant must be a number");
    if (in.roc && !(std::isfinite(*in.roc) && *in.roc > in.dDiameter / 2))
        return "the radius of curvature " + Mm(*in.roc) + " must exceed the mirror's radius";
    if (in.source && !std::isfinite(*in.source))
        return std::string("the source position must be a number of mm");
    if (in.nMonteCarlo < 0 || in.nMonteCarlo > 1000000)
        return std::string("the Monte Carlo draws must be between 0 and 1000000");
    const double h0 = in.dObstruction / 2, H = in.dDiameter / 2;
    for (size_t i = 0; i < in.zones.size(); ++i) {
        const SZoneReading& z = in.zones[i];
        const std::string name = "zone " + std::to_string(i);
        if (!std::isfinite(z.dRadius)) return name + ": the radius is not a number";
        if (z.bHasNull && !std::isfinite(z.dReading)) return name + ": the reading is not a number";
        if (!std::isfinite(z.dSigma) || z.dSigma < 0)
            return name + ": the standard error must be a number of at least 0";
        if (z.dRadius < h0 - 1e-9)
            return name + ": radius " + Mm(z.dRadius) + " lies inside the obstruction (radius " +
                   Mm(h0) + ")";
        if (z.dRadius > H + 1e-9)
            return name + ": radius " + Mm(z.dRadius) + " lies beyond the mirror's edge (radius " +
                   Mm(H) + ")";
        if (i > 0 && !(z.dRadius > in.zones[i - 1].dRadius))
            return "zone radii must increase: zone " + std::to_string(i) + " (" + Mm(z.dRadius) +
                   ") does not lie beyond zone " + std::to_string(i - 1) + " (" +
                   Mm(in.zones[i - 1].dRadius) + ")";
    }
    return std::nullopt;
}

// A standard normal deviate from the engine, the same on every platform for the same seed.
double Gaussian(std::mt19937_64& engine) {
    const double u1 = (static_cast<double>(engine() >> 11) + 1.0) * 0x1p-53;  // (0, 1]
    const double u2 = static_cast<double>(engine() >> 11) * 0x1p-53;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

double StdDev(const std::vector<double>& v) {
    if (v.size() < 2) return 0.0;
    double mean = 0.0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double s = 0.0;
    for (double x : v) s += (x - mean) * (x - mean);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

double Percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(i, 1, v.size()) - 1];
}

// The readings' standard errors as errors of the normal intercepts: a fixed-source knife
// moves twice as far as the normal.
std::vector<double> NormalSigmas(const SReductionInput& in, const SReductionModel& m) {
    std::vector<double> s;
    for (size_t i : m.used)
        s.push_back(in.zones[i].dSigma * (in.eKind == EReadingKind::kFixedSourceKnife ? 0.5 : 1.0));
    return s;
}

// The radius of curvature of readings that are distances from the mirror: where they put
// the mirror's own centre of curvature, which moves a little with the radius the sags are
// computed with.
double RocFromReadings(const SReductionInput& in) {
    double roc = INFINITY;
    for (const SZoneReading& z : in.zones)
        if (z.bHasNull) roc = std::min(roc, z.dReading);
    for (int round = 0; round < 4; ++round) {
        if (!(roc > in.dDiameter / 2)) break;
        SReductionModel m = BuildReductionModel(in, roc, true);
        const double next = ReductionPass(m, UsedZoneReadings(in, m), *m.profile, nullptr).dCentre;
        if (!std::isfinite(next)) break;
        const bool done = std::abs(next - roc) < 1e-9;
        roc = next;
        if (done) break;
    }
    return roc;
}

// Readings far off any mirror of this radius (another unit, a wrong radius, a stray value)
// give figures that mean nothing. The zone furthest from the median of the zones, which a
// stray value cannot move, names the culprit.
std::optional<std::string> CheckSpread(const SReductionModel& m, const SReductionPass& p) {
    std::vector<double> spread(p.n.size());
    for (size_t k = 0; k < p.n.size(); ++k) spread[k] = p.n[k] - m.target[k];
    std::vector<double> sorted = spread;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double median = *middle;
    size_t worst = 0;
    for (size_t k = 0; k < spread.size(); ++k)
        if (!(std::abs(spread[k] - median) <= std::abs(spread[worst] - median))) worst = k;
    const double off = spread[worst] - median;
    if (std::abs(off) < 0.05 * m.dRoc) return std::nullopt;
    return "zone " + std::to_string(m.used[worst]) + ": its reading lies " + Mm(off) +
           " from the other zones' target, more than a mirror of " + Mm(m.dRoc) +
           " radius of curvature allows; check the readings and the radius";
}

bool Finite(const SReductionPass& q) {
    return std::isfinite(q.dRmsWaves) && std::isfinite(q.dPvWaves) && std::isfinite(q.dConic) &&
           std::isfinite(q.dReference);
}

// The ways of carrying the slope between and beyond the zones that a reduction sheet may use:
// linear in h^2 with the end segments continued (exact for conics), the same with the end
// zones' longitudinal aberration held to the obstruction and the rim, and the zone-slope hand
// method. The figures' spread over them is an error no single choice shows.
std::vector<SReductionModel> OtherModels(const SReductionInput& in, double roc, bool absolute) {
    struct SChoice {
        EInterpolation interpolation;
        bool hold;
    };
    const SChoice choices[] = {{EInterpolation::kLinearInH2, false},
                               {EInterpolation::kLinearInH2, true},
                               {EInterpolation::kZoneSlope, false}};
    std::vector<SReductionModel> models;
    for (const SChoice& c : choices) {
        const bool hold = c.interpolation == EInterpolation::kZoneSlope ? false : c.hold;
        const bool mine = in.eInterpolation == c.interpolation &&
                          (c.interpolation == EInterpolation::kZoneSlope || in.bHoldEnds == hold);
        if (mine) continue;
        SReductionInput v = in;
        v.eInterpolation = c.interpolation;
        v.bHoldEnds = hold;
        models.push_back(BuildReductionModel(v, roc, absolute));
    }
    return models;
}

// The jackknife's standard errors of P-V and RMS: each zone used left out in turn. NaN (not
// known) with fewer than five zones, where leaving one out changes what the surface is.
std::pair<double, double> Jackknife(const SReductionInput& in, const SReductionModel& m, double roc,
                                    bool absolute, const std::vector<double>* sigmaN) {
    const size_t n = m.used.size();
    if (n < 5) return {kNaN, kNaN};
    std::vector<double> pv, rms;
    for (size_t k = 0; k < n; ++k) {
        SReductionInput v = in;
        v.zones[m.used[k]].bHasNull = false;
        SReductionModel mk = BuildReductionModel(v, roc, absolute);
        std::vector<double> sk;
        if (sigmaN)
            for (size_t j = 0; j < n; ++j)
                if (j != k) sk.push_back((*sigmaN)[j]);
        const SReductionPass q =
            ReductionPass(mk, UsedZoneReadings(v, mk), *mk.profile, sigmaN ? &sk : nullptr);
        if (!Finite(q)) continue;
        pv.push_back(q.dPvWaves);
        rms.push_back(q.dRmsWaves);
    }
    if (pv.size() < 5) return {kNaN, kNaN};
    auto spread = [](const std::vector<double>& v) {
        double mean = 0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
        double s = 0;
        for (double x : v) s += (x - mean) * (x - mean);
        return std::sqrt(s * static_cast<double>(v.size() - 1) / static_cast<double>(v.size()));
    };
    return {spread(pv), spread(rms)};
}

// σ of the figures: the whole pass repeated on readings drawn around the given ones, each
// draw carried between the zones by one of the models in turn, and the sampling's own error
// (the jackknife's) added to its P-V and RMS as a normal deviate. A draw that leaves the
// mirrors the readings can describe counts as none; with fewer than half of them left there
// are no σ figures.
SReductionSigma MonteCarlo(const SReductionInput& in, std::vector<SReductionModel*>& models,
                           const std::vector<double>& r, const std::vector<double>& sigmaN,
                           double pvSampling, double rmsSampling) {
    std::vector<double> rms, pv, conic, strehl, ref, pvNoise;
    std::mt19937_64 engine(in.nSeed);
    std::vector<double> draw(r.size());
    SReductionModel& first = *models.front();
    for (int d = 0; d < in.nMonteCarlo; ++d) {
        for (size_t j = 0; j < r.size(); ++j)
            draw[j] = r[j] + in.zones[first.used[j]].dSigma * Gaussian(engine);
        SReductionModel& m = *models[static_cast<size_t>(d) % models.size()];
        const SReductionPass q = ReductionPass(m, draw, *m.profile, &sigmaN);
        const double gp = Gaussian(engine), gr = Gaussian(engine);
        if (!Finite(q)) continue;
        if (&m == &first) pvNoise.push_back(q.dPvWaves);
        const double drawnRms = std::max(0.0, q.dRmsWaves + rmsSampling * gr);
        rms.push_back(drawnRms);
        pv.push_back(std::max(0.0, q.dPvWaves + pvSampling * gp));
        conic.push_back(q.dConic);
        // The sampling's RMS moves the Strehl ratio as Marechal's form says.
        const double k = 2 * std::numbers::pi;
        strehl.push_back(q.dStrehl * std::exp(-k * k * (drawnRms * drawnRms - q.dRmsWaves * q.dRmsWaves)));
        ref.push_back(q.dReference);
    }
    SReductionSigma g;
    if (2 * static_cast<int>(rms.size()) <= in.nMonteCarlo) return g;
    g.bValid = true;
    g.nDraws = static_cast<int>(rms.size());
    g.dRmsWaves = StdDev(rms);
    g.dPvWaves = StdDev(pv);
    g.dPvNoiseWaves = StdDev(pvNoise);
    g.dConic = StdDev(conic);
    g.dStrehl = StdDev(strehl);
    g.dRoc = StdDev(ref);
    g.dRms95Waves = Percentile95(rms);
    g.dPv95Waves = Percentile95(pv);
    return g;
}

}  // namespace

SReductionResult ReduceZones(const SReductionInput& in) {
    SReductionResult out;
    // A unit slip in the radii or the radius of curvature explains the errors of the zones, or
    // of the radius, better than any one zone does.
    if (auto error = ImplausibleGeometry(in)) {
        out.strError = *error;
        return out;
    }
    if (auto error = CheckInput(in)) {
        out.strError = *error;
        return out;
    }
    size_t usedCount = 0;
    bool absolute = true;
    for (const SZoneReading& z : in.zones) {
        if (!z.bHasNull) continue;
        ++usedCount;
        // No mirror is as fast as f/0.5: readings beyond the diameter are distances from it.
        if (!(z.dReading > in.dDiameter)) absolute = false;
    }
    if (usedCount < 3) {
        out.strError = "fewer than three zones with a null (" + std::to_string(usedCount) + " of " +
                       std::to_string(in.zones.size()) + ")";
        return out;
    }
    if (!in.roc && !absolute) {
        out.strError =
            "the radius of curvature is not known: the readings are not distances "
            "from the mirror, so it has to be given";
        return out;
    }

    const double roc = in.roc ? *in.roc : RocFromReadings(in);
    const double H = in.dDiameter / 2;
    if (!(roc > H) || !((1 + in.dTargetConic) * H * H < 0.99 * roc * roc)) {
        out.strError = "the radius of curvature " + Mm(roc) + " does not fit a mirror of " +
                       Mm(in.dDiameter) + " diameter with the target conic";
        return out;
    }

    SReductionModel m = BuildReductionModel(in, roc, absolute);
    const std::vector<double> r = UsedZoneReadings(in, m);
    CSurfaceProfile& profile = *m.profile;
    const std::vector<double> sigmaN = NormalSigmas(in, m);
    const bool withSigma =
        std::all_of(sigmaN.begin(), sigmaN.end(), [](double s) { return s > 0; });
    const SReductionPass p = ReductionPass(m, r, profile, withSigma ? &sigmaN : nullptr);
    if (auto error = CheckSpread(m, p)) {
        out.strError = *error;
        return out;
    }
    // After the one stray zone, which CheckSpread names: all of them a unit off, or standard
    // errors that mean nothing (before the Monte Carlo draws around them).
    if (auto error = ImplausibleReadings(in, roc)) {
        out.strError = *error;
        return out;
    }
    if (!std::isfinite(p.dPvWaves) || !std::isfinite(p.dRmsWaves) || !std::isfinite(p.dReference)) {
        out.strError =
            "the readings could not be reduced to a surface (the figures are not finite)";
        return out;
    }

    SReductionSummary& s = out.summary;
    s.dNominalRoc = roc;
    s.bRocMeasured = absolute;
    s.dRoc = absolute ? p.dReference : roc;
    s.nZonesUsed = static_cast<int>(usedCount);
    s.nZonesWithoutNull = static_cast<int>(in.zones.size() - usedCount);
    s.dPvWaves = p.dPvWaves;
    s.dRmsWaves = p.dRmsWaves;
    s.dPvNm = p.dPvWaves * in.dWavelengthNm / 2;
    s.dRmsNm = p.dRmsWaves * in.dWavelengthNm / 2;
    s.dStrehl = p.dStrehl;
    s.dStrehlMarechal = p.dStrehlMarechal;
    s.dConic = p.dConic;
    s.dConicSigma = p.dConicSigma;
    s.dAiryRadius = AiryRadius(m.dLambda, roc, in.dDiameter);

    // The Couder reference balances the worst transverse aberrations on either side.
    std::vector<double> y(r.size()), weight(r.size());
    for (size_t k = 0; k < r.size(); ++k) {
        y[k] = p.n[k] - m.target[k];
        weight[k] = m.rho[k] / roc;
    }
    const double couderRef = CouderReference(y, weight);
    s.dReference = TargetReading(m, p.dReference, p.dCentre, 0.0);
    s.dCouderReference = TargetReading(m, couderRef, p.dCentre, 0.0);
    const double bandScale = in.eKind == EReadingKind::kFixedSourceKnife ? 2.0 : 1.0;
    auto surface = [&](double h) {
        const double t = h * h / (H * H);
        return (profile.Height(h) - p.fit[0] - p.fit[1] * t) * kNmPerMm;
    };
    auto band = [&](double h) { return h > 0 ? bandScale * roc * s.dAiryRadius / h : INFINITY; };

    size_t k = 0;
    for (size_t i = 0; i < in.zones.size(); ++i) {
        const SZoneReading& z = in.zones[i];
        SZoneResult row;
        row.dRadius = z.dRadius;
        row.dReading = z.bHasNull ? z.dReading : kNaN;
        row.dSigma = z.dSigma;
        row.bHasNull = z.bHasNull;
        row.nFlags = z.nFlags;
        row.dTarget = TargetReading(m, couderRef, p.dCentre, z.dRadius);
        row.dBandHalfWidth = band(z.dRadius);
        if (z.bHasNull) {
            row.dNormal = p.n[k];
            row.dLongitudinal = y[k] - couderRef;
            row.dLateral = row.dLongitudinal * z.dRadius / roc;
            row.dCouderRatio = row.dLateral / s.dAiryRadius;
            row.dSurfaceNm = surface(z.dRadius);
            s.dMaxCouderRatio = std::max(s.dMaxCouderRatio, std::abs(row.dCouderRatio));
            ++k;
        } else {
            row.dNormal = row.dLongitudinal = row.dLateral = row.dCouderRatio = kNaN;
            row.dSurfaceNm = kNaN;
        }
        out.zones.push_back(row);
    }
    // Both criteria ask for |lateral| within the Airy radius once the reference is free.
    s.bMilliesLacroixStrict = s.dMaxCouderRatio <= 1.0;
    // The band widened by twice each reading's standard error (on the normal intercepts'
    // scale): one shift of the target must still fit them all.
    std::vector<double> widened(y.size());
    for (size_t j = 0; j < y.size(); ++j)
        widened[j] = s.dAiryRadius * roc / m.rho[j] + 2 * sigmaN[j];
    s.bMilliesLacroixPass = s.bMilliesLacroixStrict || FitsBand(y, widened);

    const int samples = std::clamp(in.nProfileSamples, 2, 100000);
    out.profile.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        SProfileSample ps;
        ps.dRadius = m.h0 + (H - m.h0) * i / (samples - 1);
        ps.dSurfaceNm = surface(ps.dRadius);
        ps.dWavefrontWaves = 2 * ps.dSurfaceNm / in.dWavelengthNm;
        ps.dTarget = TargetReading(m, couderRef, p.dCentre, ps.dRadius);
        ps.dBandHalfWidth = band(ps.dRadius);
        out.profile.push_back(ps);
    }

    // What the interpolation and the ends alone, and the sampling by the zones, do to the
    // figures.
    std::vector<SReductionModel> others = OtherModels(in, roc, absolute);
    double pvLo = p.dPvWaves, pvHi = p.dPvWaves, rmsLo = p.dRmsWaves, rmsHi = p.dRmsWaves;
    double stLo = p.dStrehl, stHi = p.dStrehl, kLo = p.dConic, kHi = p.dConic;
    for (SReductionModel& o : others) {
        const SReductionPass q = ReductionPass(o, r, *o.profile, withSigma ? &sigmaN : nullptr);
        if (!Finite(q)) continue;
        pvLo = std::min(pvLo, q.dPvWaves);
        pvHi = std::max(pvHi, q.dPvWaves);
        rmsLo = std::min(rmsLo, q.dRmsWaves);
        rmsHi = std::max(rmsHi, q.dRmsWaves);
        stLo = std::min(stLo, q.dStrehl);
        stHi = std::max(stHi, q.dStrehl);
        kLo = std::min(kLo, q.dConic);
        kHi = std::max(kHi, q.dConic);
    }
    s.dPvModelWaves = (pvHi - pvLo) / 2;
    s.dRmsModelWaves = (rmsHi - rmsLo) / 2;
    s.dStrehlModel = (stHi - stLo) / 2;
    s.dConicModel = std::isfinite(kHi - kLo) ? (kHi - kLo) / 2 : 0.0;
    // The jackknife with the σ figures only: a reduction without draws (an exact check, a
    // quick look) leaves it out, and it stays NaN, not known, as with too few zones.
    const auto [pvSampling, rmsSampling] =
        in.nMonteCarlo > 0 ? Jackknife(in, m, roc, absolute, withSigma ? &sigmaN : nullptr)
                           : std::pair<double, double>{kNaN, kNaN};
    s.dPvSamplingWaves = pvSampling;
    s.dRmsSamplingWaves = rmsSampling;
    s.bTooFewZones = std::hypot(s.dPvModelWaves, Known(pvSampling)) > std::max(0.02, 0.2 * s.dPvWaves);
    for (size_t i = 0; i < in.zones.size(); ++i)
        if (!in.zones[i].bHasNull) s.zonesWithoutNull.push_back(static_cast<int>(i));
    s.bIncomplete = !s.zonesWithoutNull.empty() && !in.bAcceptPartial;

    if (in.nMonteCarlo > 0 && withSigma) {
        std::vector<SReductionModel*> models{&m};
        for (SReductionModel& o : others) models.push_back(&o);
        out.sigma = MonteCarlo(in, models, r, sigmaN, kSamplingScale * Known(pvSampling),
                               kSamplingScale * Known(rmsSampling));
        if (out.sigma.bValid) {
            // The draws see the readings' own errors and the models; the fit's misfit stays in.
            s.dConicSigma = std::max(out.sigma.dConic, p.dConicSigma);
            s.bConicSigmaFromReadings = true;
        }
    }
    out.bOk = true;
    return out;
}
