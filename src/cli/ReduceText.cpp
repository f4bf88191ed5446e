#include "ReduceText.h"

#include <cmath>

#include "doc/TextFile.h"

namespace {

// A measured figure, or "none" for one that was not.
std::string Value(double v, int decimals) {
    return std::isfinite(v) ? FormatFixed(v, decimals) : std::string("none");
}

std::string Number(double v) {
    // The settings as given, without trailing zeros.
    std::string s = FormatFixed(v, 6);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

std::string ReductionText(const SReductionInput& in, const SReductionResult& r,
                          const SRunAverage* runs) {
    const SReductionSummary& s = r.summary;
    std::string out = "input readings " + std::string(ReadingKindName(in.eKind)) + " zones " +
                      std::to_string(r.zones.size()) + " used " + std::to_string(s.nZonesUsed) +
                      " runs " + std::to_string(runs ? runs->nRuns : 1) +
                      " wavelength " + Number(in.dWavelengthNm) + " target-conic " +
                      Number(in.dTargetConic) + " interpolation " +
                      InterpolationName(in.eInterpolation) + "\n";
    for (size_t i = 0; i < r.zones.size(); ++i) {
        const SZoneResult& z = r.zones[i];
        out += "zone " + std::to_string(i) + " radius " + FormatFixed(z.dRadius, 4) + " reading " +
               (z.bHasNull ? Value(z.dReading, 6) : std::string("none")) + " target " +
               Value(z.dTarget, 6) + " lateral " + Value(z.dLateral, 6) + " couder " +
               Value(z.dCouderRatio, 4) + " surface " + Value(z.dSurfaceNm, 2);
        if (z.bHasNull && z.dSigma > 0) out += " sigma " + FormatFixed(z.dSigma, 6);
        if (runs && i < runs->zones.size()) out += " runs " + std::to_string(runs->zones[i].nRuns);
        if (!z.bHasNull) out += " no-null";
        out += "\n";
    }
    out += "roc " + FormatFixed(s.dRoc, 4) + (s.bRocMeasured ? "" : " nominal") + "\n";
    out += "conic " + Value(s.dConic, 4) + " sigma " + Value(s.dConicSigma, 4) + "\n";
    out += "pv " + FormatFixed(s.dPvWaves, 4) + "\n";
    out += "rms " + FormatFixed(s.dRmsWaves, 4) + "\n";
    out += "strehl " + FormatFixed(s.dStrehl, 4) + "\n";
    out += "strehl-marechal " + FormatFixed(s.dStrehlMarechal, 4) + "\n";
    out += "surface-pv " + FormatFixed(s.dPvNm, 1) + "\n";
    out += "surface-rms " + FormatFixed(s.dRmsNm, 1) + "\n";
    out += "couder-max " + FormatFixed(s.dMaxCouderRatio, 4) + "\n";
    out += std::string("millies-lacroix ") + (s.bMilliesLacroixPass ? "pass" : "fail") + "\n";
    if (r.sigma.bValid) {
        const SReductionSigma& g = r.sigma;
        out += "pv-sigma " + FormatFixed(g.dPvWaves, 4) + "\n";
        out += "rms-sigma " + FormatFixed(g.dRmsWaves, 4) + "\n";
        out += "strehl-sigma " + FormatFixed(g.dStrehl, 4) + "\n";
        out += "roc-sigma " + FormatFixed(g.dRoc, 4) + "\n";
        out += "pv-95 " + FormatFixed(g.dPv95Waves, 4) + "\n";
        out += "rms-95 " + FormatFixed(g.dRms95Waves, 4) + "\n";
    }
    return out;
}
