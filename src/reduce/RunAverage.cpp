/*
 * Merges repeated tests of one mirror into a single reduction input. AverageRuns passes each run
 * through ReduceZones to get normal intercepts, moves them to the first run's radii, shifts the
 * runs to a shared reference and then averages zone by zone. A NaN in the table of intercepts
 * marks a zone without a null and is carried through every step until the averaging skips it. On
 * failure the result keeps bOk false and strError gives the reason. ReduceAveragedRuns takes the
 * finished average and widens the error of the radius of curvature by the scatter of the runs'
 * references.
 */
#include "RunAverage.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ZonalReduction.h"

namespace {

// The run's normal intercept at radius h, from its zone k and the nearest zone that nulled on
// the side of h (or, at the end of the run, on the other side), linear in h^2 between them.
double MoveToRadius(const std::vector<double>& radius, const std::vector<double>& n, size_t k,
                    double h) {
    if (radius[k] == h) return n[k];
    auto nearest = [&](bool outwards) -> std::optional<size_t> {
        if (outwards) {
            for (size_t i = k + 1; i < n.size(); ++i)
                if (std::isfinite(n[i])) return i;
        } else {
            // Tests before it decrements, so the unsigned index stops at 0 and k = 0 searches
            // nothing.
            for (size_t i = k; i-- > 0;)
                if (std::isfinite(n[i])) return i;
        }
        return std::nullopt;
    };
    const bool outwards = h > radius[k];
    const std::optional<size_t> j = nearest(outwards) ? nearest(outwards) : nearest(!outwards);
    // A lone nulled zone gives no slope to follow, so its value stays as it is.
    if (!j) return n[k];
    const double uk = radius[k] * radius[k], uj = radius[*j] * radius[*j];
    // For example, 1.00 at radius 50 and 1.48 at radius 70 give 1.00 + 101 * 0.48 / 2400 = 1.0202
    // at h = 51.
    return n[k] + (h * h - uk) * (n[*j] - n[k]) / (uj - uk);
}

bool SameReadings(const SReductionInput& a, const SReductionInput& b) {
    if (a.zones.size() != b.zones.size() || a.eKind != b.eKind) return false;
    for (size_t k = 0; k < a.zones.size(); ++k) {
        const SZoneReading &x = a.zones[k], &y = b.zones[k];
        // Readings count only where both zones nulled; the value stored in a zone without a null
        // is ignored.
        if (x.bHasNull != y.bHasNull || x.dRadius != y.dRadius || (x.bHasNull && x.dReading != y.dReading))
            return false;
    }
    return true;
}

}  // namespace

SRunAverage AverageRuns(const std::vector<SReductionInput>& runs) {
    SRunAverage out;
    if (runs.size() < 2) {
        out.strError = "averaging needs two or more runs";
        return out;
    }
    const SReductionInput& first = runs[0];
    const size_t zones = first.zones.size();
    // The smallest gap sets the tolerance for all zones: radii 40, 60 and 75 give 15, so a zone
    // may lie up to 3.75 from its counterpart.
    double spacing = INFINITY;
    for (size_t k = 1; k < zones; ++k)
        spacing = std::min(spacing, first.zones[k].dRadius - first.zones[k - 1].dRadius);

    // Every run as normal intercepts, NaN where a zone did not null.
    std::vector<std::vector<double>> normal(runs.size()), sigma(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const SReductionInput& run = runs[i];
        const std::string name = "run " + std::to_string(i + 1) + ": ";
        if (run.zones.size() != zones) {
            out.strError = name + "it has " + std::to_string(run.zones.size()) +
                           " zones, the first run " + std::to_string(zones);
            return out;
        }
        if (std::abs(run.dDiameter - first.dDiameter) > 1e-6 ||
            std::abs(run.dObstruction - first.dObstruction) > 1e-6) {
            out.strError =
                name + "its mirror's diameter or obstruction differs from the first run's";
            return out;
        }
        // Only the zones' normal intercepts are used from this reduction, so the copy drops the
        // Monte Carlo draws and asks for just two profile samples.
        SReductionInput quick = run;
        quick.nMonteCarlo = 0;
        quick.nProfileSamples = 2;
        if (!quick.roc) quick.roc = first.roc;
        const SReductionResult r = ReduceZones(quick);
        if (!r.bOk) {
            out.strError = name + r.strError;
            return out;
        }
        std::vector<double> radius(zones);
        normal[i].resize(zones);
        sigma[i].resize(zones);
        for (size_t k = 0; k < zones; ++k) {
            radius[k] = run.zones[k].dRadius;
            normal[i][k] = r.zones[k].bHasNull ? r.zones[k].dNormal : NAN;
            // A fixed-source knife travels about twice as far as the normal intercept shifts, so a
            // sigma of 0.02 on the knife is 0.01 here.
            sigma[i][k] =
                run.zones[k].dSigma * (run.eKind == EReadingKind::kFixedSourceKnife ? 0.5 : 1.0);
            if (std::abs(radius[k] - first.zones[k].dRadius) > spacing / 4) {
                out.strError = name + "zone " + std::to_string(k) +
                               " lies at another radius than in the first run";
                return out;
            }
        }
        // One test given twice (the same file, or a copy) is one measurement: averaged with
        // itself it would halve its own variance. Independent tests never read alike to the
        // last digit in every zone.
        for (size_t j = 0; j < i; ++j)
            if (SameReadings(runs[j], run)) {
                out.strError = name + "it holds the same readings as run " + std::to_string(j + 1) +
                               ": one test given twice is not two measurements";
                return out;
            }
        // The loop overwrites normal[i], so the interpolation reads this copy; otherwise later
        // zones would be moved along neighbours already moved.
        const std::vector<double> own = normal[i];
        for (size_t k = 0; k < zones; ++k)
            if (std::isfinite(own[k]))
                normal[i][k] = MoveToRadius(radius, own, k, first.zones[k].dRadius);
    }

    // Each run's reference: its mean over the zones that nulled in every run.
    std::vector<double> reference(runs.size(), 0.0);
    int common = 0;
    for (size_t k = 0; k < zones; ++k) {
        bool all = true;
        for (size_t i = 0; i < runs.size(); ++i) all = all && std::isfinite(normal[i][k]);
        // A zone missing from one run would shift that run's mean by the shape of the mirror
        // rather than by its zero, so it is left out for all.
        if (!all) continue;
        ++common;
        for (size_t i = 0; i < runs.size(); ++i) reference[i] += normal[i][k];
    }
    if (common == 0) {
        out.strError = "no zone nulled in every run: the runs cannot be brought to one reference";
        return out;
    }
    double meanReference = 0.0;
    for (double& c : reference) {
        c /= common;
        meanReference += c / static_cast<double>(runs.size());
    }
    double referenceSs = 0.0;
    for (double c : reference) referenceSs += (c - meanReference) * (c - meanReference);
    const double nRuns = static_cast<double>(runs.size());
    out.dReference = meanReference;
    // References 1.0, 1.2 and 1.4 give sqrt(0.08 / 2 / 3) = 0.115. The check for two runs at the
    // top keeps nRuns - 1 above zero.
    out.dReferenceSigma = std::sqrt(referenceSs / (nRuns - 1) / nRuns);

    out.nRuns = static_cast<int>(runs.size());
    out.input = first;
    out.input.eKind = EReadingKind::kNormalIntercept;
    out.input.source.reset();
    out.zones.resize(zones);
    for (size_t k = 0; k < zones; ++k) {
        std::vector<double> v;
        double ownSq = 0.0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (!std::isfinite(normal[i][k])) continue;
            // Adding the mean reference back keeps the absolute level: a reading of 5.3 in a run
            // with reference 5.0 becomes 5.4 when the mean is 5.1.
            v.push_back(normal[i][k] - reference[i] + meanReference);
            ownSq += sigma[i][k] * sigma[i][k];
        }
        SZoneSpread& spread = out.zones[k];
        SZoneReading& z = out.input.zones[k];
        spread.nRuns = static_cast<int>(v.size());
        z.bHasNull = !v.empty();
        if (v.empty()) {
            z.dReading = 0.0;
            z.dSigma = 0.0;
            continue;
        }
        double mean = 0.0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
        double ss = 0.0;
        for (double x : v) ss += (x - mean) * (x - mean);
        const double n = static_cast<double>(v.size());
        spread.dMean = mean;
        spread.dScatter = v.size() >= 2 ? std::sqrt(ss / (n - 1)) : 0.0;
        z.dReading = mean;
        // A few runs can agree by chance, so their own errors set a floor. Two runs with scatter
        // 0.04 and sigmas of 0.03 give max(0.028, 0.021) = 0.028; a single run has no scatter and
        // keeps its own sigma.
        z.dSigma = std::max(spread.dScatter / std::sqrt(n), std::sqrt(ownSq) / n);
    }
    out.bOk = true;
    return out;
}

SReductionResult ReduceAveragedRuns(const SRunAverage& average) {
    SReductionResult r = ReduceZones(average.input);
    // The zones' errors exclude the reference scatter, so it is added here in quadrature: 0.03 and
    // 0.04 make 0.05.
    if (r.bOk && r.summary.bRocMeasured && r.sigma.bValid)
        r.sigma.dRoc = std::hypot(r.sigma.dRoc, average.dReferenceSigma);
    return r;
}
