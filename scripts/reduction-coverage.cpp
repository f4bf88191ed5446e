// How often the true P-V of a mirror lies at or below the reduction's pv-95: random mirrors
// (100-600 mm, f/3-f/12, K -1.2 to +0.3, 8 to 40 zones, three in five with a raised or
// turned-down zone 1.5 to 6 zone spacings wide), read exactly on the virtual stand's optics
// with a reading error of 0.0005-0.0035 mm added, reduced with their standard errors. The true
// figures come from the optics directly (tests/reduce/ReduceTestSupport.h). Built and run by
// scripts/reduction-coverage.sh.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "reduce/ReduceTestSupport.h"
#include "reduce/ZonalReduction.h"

int main(int argc, char** argv) {
    const int seed = argc > 1 ? std::atoi(argv[1]) : 1;
    const int mirrors = argc > 2 ? std::atoi(argv[2]) : 300;
    const bool verbose = argc > 3;
    std::mt19937_64 rng(static_cast<uint64_t>(seed));
    std::uniform_real_distribution<double> u(0, 1);
    int covered = 0, total = 0, zonal = 0, zonalCovered = 0, tooFew = 0;
    for (int i = 0; i < mirrors; ++i) {
        const double d = 100 + 500 * u(rng), f = 3 + 9 * u(rng), k = -1.2 + 1.5 * u(rng);
        const int zones = std::vector<int>{8, 10, 12, 20, 30, 40}[rng() % 6];
        const bool withZone = u(rng) < 0.6;
        const double h = d / 2, h0 = std::min(10.0, h / 4), spacing = (h - h0) / zones;
        std::optional<SZoneError> zone;
        if (withZone)
            zone = SZoneError{h0 + (h - h0) * (0.15 + 0.7 * u(rng)),
                              std::min(0.6 * h, (1.5 + 4.5 * u(rng)) * spacing),
                              (u(rng) < 0.5 ? -1 : 1) * (20 + 100 * u(rng))};
        const SMirrorShape shape = Shape(d, 2 * f * d, k, zone);
        SReductionInput in = ExactInput(shape, zones, 2 * h0, EExactTester::kMoving, 0);
        in.dTargetConic = k;
        const double sigma = 0.0005 + 0.003 * u(rng);
        std::normal_distribution<double> noise(0, sigma);
        for (SZoneReading& z : in.zones) {
            z.dReading += noise(rng);
            z.dSigma = sigma;
        }
        in.nMonteCarlo = 300;
        in.nSeed = static_cast<uint64_t>(i) + 1;
        const SReductionResult r = ReduceZones(in);
        if (!r.bOk || !r.sigma.bValid) {
            std::printf("not reduced: %s\n", r.strError.c_str());
            continue;
        }
        const STrueFigures truth = TrueFigures(shape, k, h0);
        const bool ok = truth.dPvWaves <= r.sigma.dPv95Waves;
        ++total;
        covered += ok;
        zonal += withZone;
        zonalCovered += withZone && ok;
        tooFew += r.summary.bTooFewZones;
        if (!ok && verbose)
            std::printf("above pv-95: D %.0f f/%.1f K %.2f, %d zones, true %.4f, pv %.4f, pv-95 %.4f\n",
                        d, f, k, zones, truth.dPvWaves, r.summary.dPvWaves, r.sigma.dPv95Waves);
    }
    std::printf("seed %d: true P-V at or below pv-95 on %d of %d mirrors (%.1f %%), zonal %d of %d "
                "(%.1f %%); too few zones said of %d\n",
                seed, covered, total, 100.0 * covered / total, zonalCovered, zonal,
                100.0 * zonalCovered / std::max(1, zonal), tooFew);
}
