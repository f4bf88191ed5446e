// The reduction of whatever readings an input gave, as zonalyze-cli reduce runs it, held to
// what its outputs promise.
#pragma once

#include <cmath>

#include "FuzzCheck.h"
#include "FuzzJsonCheck.h"
#include "reduce/ReductionJson.h"
#include "reduce/ZonalReduction.h"

// The exit status zonalyze-cli reduce gives for the result: 2 refused, 3 zones left out, 0.
inline int ReduceExitStatus(const SReductionResult& r) {
    if (!r.bOk) return 2;
    return r.summary.nZonesWithoutNull > 0 ? 3 : 0;
}

inline void ReduceAndCheck(SReductionInput in) {
    // A few draws: the Monte Carlo repeats the same pass, and every input must stay quick.
    if (in.nMonteCarlo > 16) in.nMonteCarlo = 16;
    if (in.nProfileSamples > 64) in.nProfileSamples = 64;
    const SReductionResult r = ReduceZones(in);
    const int status = ReduceExitStatus(r);
    Check(status == 0 || status == 2 || status == 3, "the exit status is 0, 2 or 3");
    if (!r.bOk) {
        Check(!r.strError.empty(), "a refused reduction says why");
        Check(r.strError.find('\0') == std::string::npos, "the reason is one printable message");
        return;
    }
    const SReductionSummary& s = r.summary;
    // The conic may be unmeasured (null, "none"); the figures of the verdict are always there.
    for (double v : {s.dRoc, s.dPvWaves, s.dRmsWaves, s.dStrehl, s.dAiryRadius})
        Check(std::isfinite(v), "a reduction's summary figures are finite");
    Check(s.dPvWaves >= 0 && s.dRmsWaves >= 0 && s.dRmsWaves <= s.dPvWaves + 1e-9, "RMS within P-V, both >= 0");
    Check(s.nZonesUsed >= 3, "at least three zones were used");
    CheckJson(ReductionJson(in, r, nullptr));
}
