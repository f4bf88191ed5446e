#include "ReductionJson.h"

#include "JsonWriter.h"

namespace {

void Field(CJsonWriter& j, const char* key, double v) {
    j.Key(key);
    j.Number(v);
}

}  // namespace

std::string ReductionJson(const SReductionInput& in, const SReductionResult& r,
                          const SRunAverage* runs) {
    CJsonWriter j;
    j.BeginObject();
    j.Key("input");
    j.BeginObject();
    j.Key("readings");
    j.String(ReadingKindName(in.eKind));
    Field(j, "diameter", in.dDiameter);
    Field(j, "obstruction", in.dObstruction);
    j.Key("roc");
    if (in.roc)
        j.Number(*in.roc);
    else
        j.Null();
    j.Key("source");
    if (in.source)
        j.Number(*in.source);
    else
        j.Null();
    Field(j, "target_conic", in.dTargetConic);
    Field(j, "wavelength_nm", in.dWavelengthNm);
    j.Key("interpolation");
    j.String(InterpolationName(in.eInterpolation));
    j.Key("monte_carlo_draws");
    j.Integer(in.nMonteCarlo);
    j.Key("seed");
    j.Integer(static_cast<long long>(in.nSeed));
    j.EndObject();

    j.Key("zones");
    j.BeginArray();
    for (size_t i = 0; i < r.zones.size(); ++i) {
        const SZoneResult& z = r.zones[i];
        j.BeginObject();
        j.Key("zone");
        j.Integer(static_cast<long long>(i));
        Field(j, "radius", z.dRadius);
        j.Key("null");
        j.Bool(z.bHasNull);
        Field(j, "reading", z.dReading);
        j.Key("sigma");
        if (z.dSigma > 0)
            j.Number(z.dSigma);
        else
            j.Null();
        Field(j, "normal", z.dNormal);
        Field(j, "target", z.dTarget);
        Field(j, "band", z.dBandHalfWidth);
        Field(j, "longitudinal", z.dLongitudinal);
        Field(j, "lateral", z.dLateral);
        Field(j, "couder", z.dCouderRatio);
        Field(j, "surface_nm", z.dSurfaceNm);
        if (runs && i < runs->zones.size()) {
            j.Key("runs");
            j.Integer(runs->zones[i].nRuns);
            j.Key("scatter");
            if (runs->zones[i].nRuns >= 2)
                j.Number(runs->zones[i].dScatter);
            else
                j.Null();
        }
        j.EndObject();
    }
    j.EndArray();

    const SReductionSummary& s = r.summary;
    j.Key("summary");
    j.BeginObject();
    Field(j, "roc", s.dRoc);
    j.Key("roc_measured");
    j.Bool(s.bRocMeasured);
    Field(j, "nominal_roc", s.dNominalRoc);
    Field(j, "reference", s.dReference);
    Field(j, "couder_reference", s.dCouderReference);
    Field(j, "conic", s.dConic);
    Field(j, "conic_sigma", s.dConicSigma);
    j.Key("conic_sigma_from_readings");
    j.Bool(s.bConicSigmaFromReadings);
    Field(j, "pv_waves", s.dPvWaves);
    Field(j, "rms_waves", s.dRmsWaves);
    Field(j, "surface_pv_nm", s.dPvNm);
    Field(j, "surface_rms_nm", s.dRmsNm);
    Field(j, "strehl", s.dStrehl);
    Field(j, "strehl_marechal", s.dStrehlMarechal);
    Field(j, "airy_radius", s.dAiryRadius);
    Field(j, "max_couder_ratio", s.dMaxCouderRatio);
    j.Key("millies_lacroix");
    j.String(s.bMilliesLacroixPass ? "pass" : "fail");
    j.Key("zones_used");
    j.Integer(s.nZonesUsed);
    j.Key("zones_without_null");
    j.Integer(s.nZonesWithoutNull);
    j.EndObject();

    j.Key("sigma");
    if (r.sigma.bValid) {
        const SReductionSigma& g = r.sigma;
        j.BeginObject();
        j.Key("draws");
        j.Integer(g.nDraws);
        Field(j, "rms_waves", g.dRmsWaves);
        Field(j, "pv_waves", g.dPvWaves);
        Field(j, "conic", g.dConic);
        Field(j, "strehl", g.dStrehl);
        Field(j, "roc", g.dRoc);
        Field(j, "rms95_waves", g.dRms95Waves);
        Field(j, "pv95_waves", g.dPv95Waves);
        j.EndObject();
    } else {
        j.Null();
    }

    j.Key("profile");
    j.BeginArray();
    for (const SProfileSample& p : r.profile) {
        j.BeginObject();
        Field(j, "radius", p.dRadius);
        Field(j, "surface_nm", p.dSurfaceNm);
        Field(j, "wavefront_waves", p.dWavefrontWaves);
        Field(j, "target", p.dTarget);
        Field(j, "band", p.dBandHalfWidth);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    return j.Text() + "\n";
}
