/*
 * Formats a finished reduction as plain text, with a keyword at the start of each line followed by
 * its values. ReductionText computes no figures itself: it walks the zones, then the summary, then
 * the optional sigma block, and ends with the sentence from MakeVerdict. The small helpers keep
 * the number format uniform, including the word "none" for figures that do not exist. Some lines
 * appear only under a condition, so a reader should go by keyword rather than by line position.
 */
#include "ReduceText.h"

#include "reduce/VerdictSentence.h"

#include <cmath>

#include "doc/PreciseFlags.h"
#include "doc/PreciseReadings.h"
#include "doc/TextFile.h"

namespace {

// Fixed-point text without a sign on a value that rounds to zero.
std::string Fixed(double v, int decimals) {
    // The sign is dropped only if nothing but zeros follows: -0.001 at two decimals gives "-0.00"
    // and becomes "0.00", while "-0.01" keeps its sign.
    std::string s = FormatFixed(v, decimals);
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

// A measured figure, or "none" for one that was not.
std::string Value(double v, int decimals) {
    // NaN and infinity both become "none", so a line keeps its number of fields.
    return std::isfinite(v) ? Fixed(v, decimals) : std::string("none");
}

// Stripping stops at the decimal point, so zeros of the whole part survive: "550.000000" shrinks
// to "550." and then to "550".
std::string Number(double v) {
    // The settings as given, without trailing zeros.
    std::string s = FormatFixed(v, 6);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// `runs` may be null, which means a single run: the header then says "runs 1" and the zone lines
// carry no run count.
std::string ReductionText(const SReductionInput& in, const SReductionResult& r,
                          const SRunAverage* runs, const SVerdictExtras& extras) {
    const SReductionSummary& s = r.summary;
    std::string out = "input readings " + std::string(ReadingKindName(in.eKind)) + " zones " +
                      std::to_string(r.zones.size()) + " used " + std::to_string(s.nZonesUsed) +
                      " runs " + std::to_string(runs ? runs->nRuns : 1) + " wavelength " +
                      Number(in.dWavelengthNm) + " target-conic " + Number(in.dTargetConic) +
                      " interpolation " + InterpolationName(in.eInterpolation) + "\n";
    for (size_t i = 0; i < r.zones.size(); ++i) {
        const SZoneResult& z = r.zones[i];
        out += "zone " + std::to_string(i) + " radius " + Fixed(z.dRadius, 4) + " reading " +
               (z.bHasNull ? Value(z.dReading, 6) : std::string("none")) + " target " +
               Value(z.dTarget, 6) + " lateral " + Value(z.dLateral, 6) + " couder " +
               Value(z.dCouderRatio, 4) + " surface " + Value(z.dSurfaceNm, 2);
        // A sigma of zero or less counts as unknown and is left off the line.
        if (z.bHasNull && z.dSigma > 0) out += " sigma " + Fixed(z.dSigma, 6);
        // The averaged zones are matched to the results by index, and the bound covers a shorter
        // list.
        if (runs && i < runs->zones.size()) out += " runs " + std::to_string(runs->zones[i].nRuns);
        if (!z.bHasNull) out += " no-null";
        // The precise flags beside: no-null said already.
        const std::string flags = PreciseFlagList(z.nFlags & ~kPreciseNoNull);
        if (!flags.empty()) out += " flags " + flags;
        out += "\n";
    }
    // Zones without a null leave the surface between and beyond them unmeasured: every figure
    // of the surface says so until the reduction over the others is accepted.
    const std::string partial = VerdictIsFinal(s) ? "" : " incomplete";
    // "nominal" marks a radius of curvature that was not measured from the readings. This line
    // never carries the "incomplete" mark.
    out += "roc " + Fixed(s.dRoc, 4) + (s.bRocMeasured ? "" : " nominal") + "\n";
    out += "conic " + Value(s.dConic, 4) + " sigma " + Value(s.dConicSigma, 4) + partial + "\n";
    out += "pv " + Fixed(s.dPvWaves, 4) + partial + "\n";
    out += "rms " + Fixed(s.dRmsWaves, 4) + partial + "\n";
    out += "strehl " + Fixed(s.dStrehl, 4) + partial + "\n";
    out += "strehl-marechal " + Fixed(s.dStrehlMarechal, 4) + partial + "\n";
    out += "surface-pv " + Fixed(s.dPvNm, 1) + partial + "\n";
    out += "surface-rms " + Fixed(s.dRmsNm, 1) + partial + "\n";
    out += "couder-max " + Fixed(s.dMaxCouderRatio, 4) + partial + "\n";
    out += "millies-lacroix ";
    // The pass flag is consulted only for a final verdict; before that the word is "incomplete",
    // whatever the flag holds.
    out += !VerdictIsFinal(s) ? "incomplete" : s.bMilliesLacroixPass ? "pass" : "fail";
    // A pass that needed the readings' errors says so.
    if (VerdictIsFinal(s) && s.bMilliesLacroixPass && !s.bMilliesLacroixStrict) out += " within-sigma";
    out += "\n";
    if (!s.zonesWithoutNull.empty()) {
        out += "without-null " + std::to_string(s.zonesWithoutNull.size()) + " of " +
               std::to_string(r.zones.size()) + ":";
        for (int z : s.zonesWithoutNull) {
            out += ' ';
            out += std::to_string(z);
        }
        out += "\n";
    }
    out += "verdict-state ";
    out += VerdictStateName(s);
    out += "\n";
    out += "pv-model " + Fixed(s.dPvModelWaves, 4) + "\n";
    out += "pv-sampling " + Value(s.dPvSamplingWaves, 4) + "\n";
    if (s.bTooFewZones) out += "too-few-zones\n";
    // The sigma lines appear together or not at all.
    if (r.sigma.bValid) {
        const SReductionSigma& g = r.sigma;
        out += "pv-sigma " + Fixed(g.dPvWaves, 4) + "\n";
        out += "rms-sigma " + Fixed(g.dRmsWaves, 4) + "\n";
        out += "strehl-sigma " + Fixed(g.dStrehl, 4) + "\n";
        out += "roc-sigma " + Fixed(g.dRoc, 4) + "\n";
        out += "pv-95 " + Fixed(g.dPv95Waves, 4) + "\n";
        out += "rms-95 " + Fixed(g.dRms95Waves, 4) + "\n";
    }
    out += "verdict " + MakeVerdict(in, r, extras).strSentence + "\n";
    return out;
}
