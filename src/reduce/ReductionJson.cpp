#include "ReductionJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// Keys in the order they are written here, as readers of earlier output saw them.
using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity: a figure that was not measured is null.
Json Number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
Json Number(const std::optional<double>& v) { return v ? Number(*v) : Json(nullptr); }

}  // namespace

std::string ReductionJson(const SReductionInput& in, const SReductionResult& r,
                          const SRunAverage* runs) {
    Json input = {
        {"readings", ReadingKindName(in.eKind)},
        {"diameter", Number(in.dDiameter)},
        {"obstruction", Number(in.dObstruction)},
        {"roc", Number(in.roc)},
        {"source", Number(in.source)},
        {"target_conic", Number(in.dTargetConic)},
        {"wavelength_nm", Number(in.dWavelengthNm)},
        {"interpolation", InterpolationName(in.eInterpolation)},
        {"monte_carlo_draws", in.nMonteCarlo},
        {"seed", in.nSeed},
    };

    Json zones = Json::array();
    for (size_t i = 0; i < r.zones.size(); ++i) {
        const SZoneResult& z = r.zones[i];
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
        };
        if (runs && i < runs->zones.size()) {
            zone["runs"] = runs->zones[i].nRuns;
            zone["scatter"] =
                runs->zones[i].nRuns >= 2 ? Number(runs->zones[i].dScatter) : Json(nullptr);
        }
        zones.push_back(std::move(zone));
    }

    const SReductionSummary& s = r.summary;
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
        {"millies_lacroix", s.bMilliesLacroixPass ? "pass" : "fail"},
        {"zones_used", s.nZonesUsed},
        {"zones_without_null", s.nZonesWithoutNull},
    };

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
            {"rms95_waves", Number(g.dRms95Waves)},
            {"pv95_waves", Number(g.dPv95Waves)},
        };
    }

    Json profile = Json::array();
    for (const SProfileSample& p : r.profile)
        profile.push_back({
            {"radius", Number(p.dRadius)},
            {"surface_nm", Number(p.dSurfaceNm)},
            {"wavefront_waves", Number(p.dWavefrontWaves)},
            {"target", Number(p.dTarget)},
            {"band", Number(p.dBandHalfWidth)},
        });

    const Json j = {
        {"input", std::move(input)},     {"zones", std::move(zones)},
        {"summary", summary},            {"sigma", std::move(sigma)},
        {"profile", std::move(profile)},
    };
    return j.dump() + "\n";
}
