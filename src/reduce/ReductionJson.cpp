/*
 * Writes one finished reduction as a single line of JSON. The settings, zones, summary, σ figures
 * and profile are copied from the input and the result, while the verdict sentence, its defects
 * and the polishing advice are worked out here by MakeVerdict and AdvisePolishing from the same
 * two. Floating-point figures go through Number, which keeps NaN and infinity out of the output.
 * The parts are built one by one and joined at the end, where their order in the text is set.
 */
#include "ReductionJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "PolishAdvice.h"
#include "VerdictSentence.h"
#include "doc/PreciseFlags.h"

namespace {

// Keys in the order they are written here, as readers of earlier output saw them.
using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity: a figure that was not measured is null.
Json Number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// An empty optional is null, and so is one that holds NaN or infinity, since the value goes on to
// the overload above.
Json Number(const std::optional<double>& v) { return v ? Number(*v) : Json(nullptr); }

}  // namespace

// `runs` may be null, when no runs were averaged; its zones must otherwise be in the order of
// r.zones, as both are read by the same index. r.bOk and r.strError are not carried into the
// object, so a caller has to look at them itself.
std::string ReductionJson(const SReductionInput& in, const SReductionResult& r,
                          const SRunAverage* runs, const SVerdictExtras& extras) {
    // The settings as they were given: roc is null here when the user set none, and the radius
    // actually worked with stands in the summary as nominal_roc.
    Json input = {
        {"readings", ReadingKindName(in.eKind)},
        {"diameter", Number(in.dDiameter)},
        {"obstruction", Number(in.dObstruction)},
        {"roc", Number(in.roc)},
        {"source", Number(in.source)},
        {"target_conic", Number(in.dTargetConic)},
        {"wavelength_nm", Number(in.dWavelengthNm)},
        {"interpolation", InterpolationName(in.eInterpolation)},
        {"ends", in.bHoldEnds ? "held" : "continued"},
        {"accept_partial", in.bAcceptPartial},
        {"monte_carlo_draws", in.nMonteCarlo},
        {"seed", in.nSeed},
    };

    // Started as an array because a default Json is null: with no entries the output is then []
    // and a reader can loop over it without a check.
    Json zones = Json::array();
    for (size_t i = 0; i < r.zones.size(); ++i) {
        const SZoneResult& z = r.zones[i];
        // The index counts from 0 over all input zones, those without a null included, so it
        // matches the entries of zones_missing. A sigma of 0 means not known and is written as
        // null, not as a perfect reading.
        Json zone = {
            {"zone", i},
            {"radius", Number(z.dRadius)},
            {"null", z.bHasNull},
            {"reading", Number(z.dReading)},
            {"sigma", z.dSigma > 0 ? Number(z.dSigma) : Json(nullptr)},
            {"normal", Number(z.dNormal)},
            {"target", Number(z.dTarget)},
            {"band", Number(z.dBandHalfWidth)},
            {"longitudinal", Number(z.dLongitudinal)},
            {"lateral", Number(z.dLateral)},
            {"couder", Number(z.dCouderRatio)},
            {"surface_nm", Number(z.dSurfaceNm)},
            {"flags", PreciseFlagWords(z.nFlags)},
        };
        // Without averaged runs the two keys are absent rather than null. A zone read in a single
        // run has a count but no spread, so its scatter is null; from two runs on it is a number.
        if (runs && i < runs->zones.size()) {
            zone["runs"] = runs->zones[i].nRuns;
            zone["scatter"] =
                runs->zones[i].nRuns >= 2 ? Number(runs->zones[i].dScatter) : Json(nullptr);
        }
        zones.push_back(std::move(zone));
    }

    const SReductionSummary& s = r.summary;
    // The Millies-Lacroix word asks VerdictIsFinal first: while the summary is incomplete it says
    // "incomplete", whatever bMilliesLacroixPass holds. The strict flag beside it is written as it
    // stands, so read it together with verdict_state.
    const Json summary = {
        {"roc", Number(s.dRoc)},
        {"roc_measured", s.bRocMeasured},
        {"nominal_roc", Number(s.dNominalRoc)},
        {"reference", Number(s.dReference)},
        {"couder_reference", Number(s.dCouderReference)},
        {"conic", Number(s.dConic)},
        {"conic_sigma", Number(s.dConicSigma)},
        {"conic_sigma_from_readings", s.bConicSigmaFromReadings},
        {"pv_waves", Number(s.dPvWaves)},
        {"rms_waves", Number(s.dRmsWaves)},
        {"surface_pv_nm", Number(s.dPvNm)},
        {"surface_rms_nm", Number(s.dRmsNm)},
        {"strehl", Number(s.dStrehl)},
        {"strehl_marechal", Number(s.dStrehlMarechal)},
        {"airy_radius", Number(s.dAiryRadius)},
        {"max_couder_ratio", Number(s.dMaxCouderRatio)},
        {"millies_lacroix",
         !VerdictIsFinal(s) ? "incomplete" : s.bMilliesLacroixPass ? "pass" : "fail"},
        {"millies_lacroix_strict", s.bMilliesLacroixStrict},
        {"zones_used", s.nZonesUsed},
        {"zones_without_null", s.nZonesWithoutNull},
        {"zones_missing", s.zonesWithoutNull},
        {"verdict_state", VerdictStateName(s)},
        {"pv_model_waves", Number(s.dPvModelWaves)},
        {"rms_model_waves", Number(s.dRmsModelWaves)},
        {"strehl_model", Number(s.dStrehlModel)},
        {"conic_model", Number(s.dConicModel)},
        {"pv_sampling_waves", Number(s.dPvSamplingWaves)},
        {"rms_sampling_waves", Number(s.dRmsSamplingWaves)},
        {"too_few_zones", s.bTooFewZones},
    };

    // The key is written in any case; it stays null unless the Monte Carlo ran with a standard
    // error on every zone used.
    Json sigma = nullptr;
    if (r.sigma.bValid) {
        const SReductionSigma& g = r.sigma;
        sigma = {
            {"draws", g.nDraws},
            {"rms_waves", Number(g.dRmsWaves)},
            {"pv_waves", Number(g.dPvWaves)},
            {"conic", Number(g.dConic)},
            {"strehl", Number(g.dStrehl)},
            {"roc", Number(g.dRoc)},
            {"pv_noise_waves", Number(g.dPvNoiseWaves)},
            {"rms95_waves", Number(g.dRms95Waves)},
            {"pv95_waves", Number(g.dPv95Waves)},
        };
    }

    // The band's half-width is infinite at the mirror's centre, so a sample at radius 0 has a null
    // band.
    Json profile = Json::array();
    for (const SProfileSample& p : r.profile)
        profile.push_back({
            {"radius", Number(p.dRadius)},
            {"surface_nm", Number(p.dSurfaceNm)},
            {"wavefront_waves", Number(p.dWavefrontWaves)},
            {"target", Number(p.dTarget)},
            {"band", Number(p.dBandHalfWidth)},
        });

    // The verdict in words, the defects it names and where to polish.
    const SVerdict verdict = MakeVerdict(in, r, extras);
    // Each braced list of name and value pairs becomes one object in the array.
    Json defects = Json::array();
    for (const SDefect& d : verdict.defects)
        defects.push_back({{"words", d.strWords}, {"radius", Number(d.dRadius)}, {"height_nm", Number(d.dHeightNm)}});
    const SPolishAdvice advice = AdvisePolishing(in, r);
    Json remove = Json::array();
    // The radii and the amounts to remove are parallel lists: removeNm must be at least as long as
    // radius.
    for (size_t i = 0; i < advice.radius.size(); ++i)
        remove.push_back({{"radius", Number(advice.radius[i])}, {"remove_nm", Number(advice.removeNm[i])}});
    Json polishZones = Json::array();
    for (const SPolishZone& z : advice.zones)
        polishZones.push_back({{"radius", Number(z.dRadius)}, {"height_nm", Number(z.dHeightNm)},
                               {"remove_nm", Number(z.dRemoveNm)}});
    Json polish = {
        {"zones", std::move(polishZones)},
        {"correction_percent", Number(advice.dCorrectionPercent)},
        {"most_remove_nm", Number(advice.dMostRemoveNm)},
        {"most_remove_at", Number(advice.dMostRemoveAt)},
        {"remove", std::move(remove)},
    };

    // The moved parts are empty afterwards, so nothing below may read them.
    const Json j = {
        {"input", std::move(input)},     {"zones", std::move(zones)},
        {"summary", summary},            {"sigma", std::move(sigma)},
        {"profile", std::move(profile)}, {"verdict", verdict.strSentence},
        {"defects", std::move(defects)}, {"polish", std::move(polish)},
    };
    // Without an indent argument dump writes everything on one line, and the newline ends it. It
    // throws on text that is not valid UTF-8, so the verdict and defect words must be.
    return j.dump() + "\n";
}
