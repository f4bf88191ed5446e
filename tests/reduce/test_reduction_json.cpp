// The reduction as JSON: well-formed, the same figures as the result, null for what was not
// measured, and strings escaped.
#include <gtest/gtest.h>

#include "MiniJson.h"
#include "ReduceTestSupport.h"
#include "reduce/JsonWriter.h"
#include "reduce/ReductionJson.h"
#include "reduce/ZonalReduction.h"

TEST(JsonWriter, EscapesStringsAndWritesNullForNonFiniteNumbers) {
    CJsonWriter j;
    j.BeginObject();
    j.Key("text");
    j.String("a \"quote\", a \\ and\ta\nline \x01");
    j.Key("numbers");
    j.BeginArray();
    for (double v : {0.1, -2400.5, 1e-12, double{NAN}, double{INFINITY}}) j.Number(v);
    j.EndArray();
    j.Key("empty");
    j.BeginObject();
    j.EndObject();
    j.Key("list");
    j.BeginArray();
    j.EndArray();
    j.Key("flag");
    j.Bool(false);
    j.EndObject();
    EXPECT_EQ(j.Text(),
              "{\"text\":\"a \\\"quote\\\", a \\\\ and\\ta\\nline \\u0001\","
              "\"numbers\":[0.1,-2400.5,1e-12,null,null],\"empty\":{},\"list\":[],\"flag\":false}");
    const auto parsed = CMiniJson::Parse(j.Text());
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["text"].s, "a \"quote\", a \\ and\ta\nline \x01");
    EXPECT_EQ((*parsed)["numbers"][1].d, -2400.5);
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
    EXPECT_EQ(j["summary"]["millies_lacroix"].s, r.summary.bMilliesLacroixPass ? "pass" : "fail");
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
