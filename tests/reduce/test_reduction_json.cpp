// The reduction as JSON: well-formed, the same figures as the result, null for what was not
// measured, under any locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "MiniJson.h"
#include "ReduceTestSupport.h"
#include "reduce/ReductionJson.h"
#include "reduce/ZonalReduction.h"

// Under a German locale, as the CLI runs on a German desktop: the numbers keep their points
// and read back to the very doubles of the result; a figure that is not finite is null, never
// NaN or infinity (which JSON does not have).
TEST(ReductionJson, NumbersReadBackExactlyUnderAGermanLocaleAndNonFiniteIsNull) {
    SReductionInput in = ExactInput(Shape(150, 2400, -1), 8, 20, EExactTester::kMoving, 0);
    in.nMonteCarlo = 0;
    in.nProfileSamples = 11;
    SReductionResult r = ReduceZones(in);
    ASSERT_TRUE(r.bOk) << r.strError;
    r.summary.dConicSigma = INFINITY;
    r.summary.dStrehl = -INFINITY;
    r.zones[3].dCouderRatio = NAN;
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: scripts/install-deps.sh generates it";
    const std::string text = ReductionJson(in, r, nullptr);
    std::setlocale(LC_ALL, old.c_str());
    for (const char* word : {"nan", "NaN", "inf", "Infinity"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text;
    const auto json = CMiniJson::Parse(text);
    ASSERT_TRUE(json) << text;
    const SJson& j = *json;
    EXPECT_EQ(j["summary"]["conic_sigma"].eType, SJson::kNull);
    EXPECT_EQ(j["summary"]["strehl"].eType, SJson::kNull);
    EXPECT_EQ(j["zones"][3]["couder"].eType, SJson::kNull);
    EXPECT_EQ(j["summary"]["pv_waves"].d, r.summary.dPvWaves);
    EXPECT_EQ(j["input"]["roc"].d, 2400);
    for (size_t z = 0; z < r.zones.size(); ++z) {
        EXPECT_EQ(j["zones"][z]["radius"].d, r.zones[z].dRadius) << z;
        EXPECT_EQ(j["zones"][z]["target"].d, r.zones[z].dTarget) << z;
    }
    for (size_t i = 0; i < r.profile.size(); ++i)
        EXPECT_EQ(j["profile"][i]["surface_nm"].d, r.profile[i].dSurfaceNm) << i;
}

TEST(ReductionJson, CarriesTheResultWithNullsForZonesWithoutANull) {
    SReductionInput in =
        ExactInput(Shape(150, 2400, -0.9, SZoneError{50, 12, 40}), 8, 20, EExactTester::kMoving, 0);
    for (SZoneReading& z : in.zones) z.dSigma = 0.002;
    in.zones[2].bHasNull = false;
    in.nMonteCarlo = 50;
    in.nProfileSamples = 31;
    const SReductionResult r = ReduceZones(in);
    ASSERT_TRUE(r.bOk) << r.strError;
    const std::string text = ReductionJson(in, r, nullptr);
    const auto json = CMiniJson::Parse(text);
    ASSERT_TRUE(json) << text;
    const SJson& j = *json;
    EXPECT_EQ(j["input"]["readings"].s, "normal");
    EXPECT_EQ(j["input"]["interpolation"].s, "linear-in-h2");
    EXPECT_EQ(j["input"]["roc"].d, 2400);
    EXPECT_EQ(j["input"]["source"].eType, SJson::kNull);
    ASSERT_EQ(j["zones"].a.size(), 8u);
    for (size_t z = 0; z < 8; ++z) {
        SCOPED_TRACE(z);
        const SJson& row = j["zones"][z];
        EXPECT_EQ(row["zone"].d, static_cast<double>(z));
        EXPECT_EQ(row["radius"].d, r.zones[z].dRadius);
        EXPECT_EQ(row["null"].b, z != 2);
        EXPECT_EQ(row["target"].d, r.zones[z].dTarget);
        if (z == 2) {
            for (const char* key : {"reading", "lateral", "couder", "surface_nm", "normal"})
                EXPECT_EQ(row[key].eType, SJson::kNull) << key;
        } else {
            EXPECT_EQ(row["couder"].d, r.zones[z].dCouderRatio);
            EXPECT_EQ(row["surface_nm"].d, r.zones[z].dSurfaceNm);
            EXPECT_EQ(row["sigma"].d, 0.002);
        }
    }
    EXPECT_EQ(j["summary"]["conic"].d, r.summary.dConic);
    EXPECT_EQ(j["summary"]["rms_waves"].d, r.summary.dRmsWaves);
    EXPECT_EQ(j["summary"]["strehl"].d, r.summary.dStrehl);
    // A zone without a null: no Pass nor Fail until the reduction over the others is accepted.
    EXPECT_EQ(j["summary"]["millies_lacroix"].s, "incomplete");
    EXPECT_EQ(j["summary"]["verdict_state"].s, "incomplete");
    ASSERT_EQ(j["summary"]["zones_missing"].a.size(), 1u);
    EXPECT_EQ(j["summary"]["zones_missing"][0].d, 2);
    EXPECT_EQ(j["zones"][2]["flags"].a.size(), 0u);
    EXPECT_EQ(j["summary"]["zones_without_null"].d, 1);
    EXPECT_EQ(j["sigma"]["draws"].d, 50);
    EXPECT_EQ(j["sigma"]["pv_waves"].d, r.sigma.dPvWaves);
    ASSERT_EQ(j["profile"].a.size(), 31u);
    EXPECT_EQ(j["profile"][30]["radius"].d, 75);
    EXPECT_EQ(j["profile"][0]["band"].d, r.profile[0].dBandHalfWidth);

    // Without standard errors there are no σ figures: null, not zeros.
    for (SZoneReading& z : in.zones) z.dSigma = 0;
    const auto plain = CMiniJson::Parse(ReductionJson(in, ReduceZones(in), nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["sigma"].eType, SJson::kNull);
    EXPECT_EQ((*plain)["zones"][0]["sigma"].eType, SJson::kNull);
}
