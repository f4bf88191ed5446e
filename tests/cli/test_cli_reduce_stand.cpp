// zonalyze-cli reduce on the virtual stand's tests: a simulated mirror's test data file
// reduces to the conic, P-V, RMS and Strehl that mirror has, and a zonal error is found where
// it is. Both kinds of readings: the precise ones once the file holds them, the classic ones
// (at the radius the scan sampled) always.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "ScriptedHost.h"
#include "cli/CliTestSupport.h"
#include "reduce/DocReadings.h"
#include "reduce/MiniJson.h"
#include "reduce/ReduceTestSupport.h"
#include "reduce/ZonalReduction.h"

namespace {

struct SStandMirror {
    const char* name;
    std::vector<std::string> args;  // of zonalyze-cli simulate
    SMirrorShape shape;
    bool bZonal;
};

const SStandMirror kMirrors[] = {
    {"Paraboloid", {}, Shape(150, 2400, -1), false},
    // A sphere nulls every zone at R: thirty steps around it, on a fixed-source tester.
    {"SphereFixedSource",
     {"--conic", "0", "--steps", "30", "--start", "2399.47", "--fixed-source"},
     Shape(150, 2400, 0),
     false},
    {"Ellipse", {"--conic", "-0.5"}, Shape(150, 2400, -0.5), false},
    // A raised zone moves its neighbours' nulls by up to 1.5 mm: a longer, coarser sweep.
    {"RaisedZone",
     {"--zone-error", "50:20:100", "--start", "2397.5", "--increment", "0.1", "--steps", "50"},
     Shape(150, 2400, -1, SZoneError{50, 20, 100}),
     true},
};

// gtest names the mirror, not its bytes.
void PrintTo(const SStandMirror& m, std::ostream* os) { *os << m.name; }

// The simulated tests use a 20 mm obstruction on a 150 mm mirror.
constexpr double kObstructionRadius = 10.0;

// What a reduction said, from the CLI's JSON or from the core's result.
struct SFigures {
    double dConic = NAN, dPv = NAN, dRms = NAN, dStrehl = NAN, dRoc = NAN;
    std::vector<double> radius, nm;
};

SFigures FromJson(const SJson& j) {
    SFigures f;
    f.dConic = j["summary"]["conic"].d;
    f.dPv = j["summary"]["pv_waves"].d;
    f.dRms = j["summary"]["rms_waves"].d;
    f.dStrehl = j["summary"]["strehl"].d;
    f.dRoc = j["summary"]["roc"].d;
    for (const SJson& p : j["profile"].a) {
        f.radius.push_back(p["radius"].d);
        f.nm.push_back(p["surface_nm"].d);
    }
    return f;
}

SFigures FromResult(const SReductionResult& r) {
    SFigures f;
    f.dConic = r.summary.dConic;
    f.dPv = r.summary.dPvWaves;
    f.dRms = r.summary.dRmsWaves;
    f.dStrehl = r.summary.dStrehl;
    f.dRoc = r.summary.dRoc;
    for (const SProfileSample& p : r.profile) {
        f.radius.push_back(p.dRadius);
        f.nm.push_back(p.dSurfaceNm);
    }
    return f;
}

// The bounds of the reduction on a simulated test: the conic within 0.003 of the truth on a
// smooth conic, the wavefront map within 0.01 wave of the truth (0.02 across a 20 mm zone,
// where the interpolation between zones 1.6 mm apart costs 0.01 of its own), and the zone
// found within half a zone's spacing and 10 % of its height.
void ExpectTheMirror(const SFigures& f, const SStandMirror& m) {
    const STrueFigures truth = TrueFigures(m.shape, -1.0, kObstructionRadius);
    const std::vector<double> trueNm = TrueSurfaceNm(m.shape, -1.0, kObstructionRadius, f.radius);
    double lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < f.radius.size(); ++i) {
        lo = std::min(lo, 2 * (f.nm[i] - trueNm[i]) / 550);
        hi = std::max(hi, 2 * (f.nm[i] - trueNm[i]) / 550);
    }
    const double mapBound = m.bZonal ? 0.02 : 0.01;
    EXPECT_LE(hi - lo, mapBound);
    EXPECT_NEAR(f.dPv, truth.dPvWaves, mapBound);
    EXPECT_NEAR(f.dRms, truth.dRmsWaves, 0.003);
    EXPECT_NEAR(f.dStrehl, truth.dStrehl, 0.01);
    if (!m.bZonal) {
        EXPECT_NEAR(f.dConic, m.shape.dConic, 0.003);
    } else {
        const SZoneError& z = m.shape.zoneErrors.front();
        size_t found = 0, real = 0;
        double highest = -INFINITY, trueHighest = -INFINITY;
        for (size_t i = 0; i < f.radius.size(); ++i) {
            if (std::abs(f.radius[i] - z.dRadius) > z.dWidth) continue;
            if (f.nm[i] > highest) highest = f.nm[found = i];
            if (trueNm[i] > trueHighest) trueHighest = trueNm[real = i];
        }
        EXPECT_NEAR(f.radius[found], f.radius[real], 0.8);
        EXPECT_NEAR(f.nm[found], trueNm[real], 0.1 * trueNm[real]);
    }
    if (m.shape.dConic == -1 && !m.bZonal) {
        EXPECT_NEAR(f.dRoc, 2400, 0.05);
    }
}

CliResult Simulate(const CScratchDir& dir, const std::vector<std::string>& args,
                   const std::string& save) {
    std::vector<std::string> all = {"simulate", "--save", save};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(dir, all);
}

// Whether a .lum file holds precise readings yet: a test that has them, saved and loaded.
bool LumHoldsPreciseReadings() {
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = 2;
    doc.m_nRocSteps = 2;
    doc.AllocateZoneArrays(false);
    doc.m_bResults = true;
    doc.m_precise.bResults = true;
    // A sweep the readings lie in: no standard error exceeds it.
    for (int s = 0; s < 2; ++s) doc.m_pRocAtStep[s] = 2400.0 + s;
    for (int z = 0; z < 2; ++z) doc.m_precise.zones[z] = SPreciseZone{2400.0 + z, 0.001, 0};
    CLumetryDoc loaded(host);
    std::string error;
    return loaded.SerializeFromBytes(doc.SerializeToBytes(), &error) && loaded.m_precise.bResults;
}

constexpr const char* kNoPrecise =
    "a .lum file holds no precise readings yet (they come with the file's block of precise "
    "readings)";

// A simulated test's file, which must hold precise readings once files can.
void ExpectPreciseReadingsIn(const std::string& path) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.LoadFile(path, &error)) << error;
    EXPECT_TRUE(doc.m_precise.bResults) << path;
}

}  // namespace

class StandReduction : public testing::TestWithParam<SStandMirror> {};

TEST_P(StandReduction, ReducesTheSimulatedMirror) {
    const SStandMirror& m = GetParam();
    CScratchDir dir;
    const CliResult sim = Simulate(dir, m.args, "run.lum");
    ASSERT_EQ(sim.status, 0) << sim.err;
    const CliResult cli = RunCli(dir, {"reduce", "run.lum", "--json", "--samples", "301"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    const auto json = CMiniJson::Parse(cli.out);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["summary"]["zones_without_null"].d, 0);
    {
        SCOPED_TRACE("the readings the file holds, through zonalyze-cli");
        ExpectTheMirror(FromJson(*json), m);
    }

    // With precise readings in the file the command used those; the classic ones still
    // reduce within the same bounds at the radius their scan sampled.
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.LoadFile(dir.File("run.lum"), &error)) << error;
    if (doc.m_precise.bResults) {
        SCOPED_TRACE("the classic readings");
        doc.m_precise.bResults = false;
        SReductionInput in;
        ASSERT_TRUE(ReadingsFromDocument(doc, &in, &error)) << error;
        in.nProfileSamples = 301;
        const SReductionResult r = ReduceZones(in);
        ASSERT_TRUE(r.bOk) << r.strError;
        ExpectTheMirror(FromResult(r), m);
    }
}

// The precise readings carry their standard errors: every zone shows one, and the σ figures
// of the Monte Carlo follow.
TEST_P(StandReduction, PreciseReadingsCarryTheirStandardErrors) {
    if (!LumHoldsPreciseReadings()) GTEST_SKIP() << kNoPrecise;
    const SStandMirror& m = GetParam();
    CScratchDir dir;
    const CliResult sim = Simulate(dir, m.args, "run.lum");
    ASSERT_EQ(sim.status, 0) << sim.err;
    ExpectPreciseReadingsIn(dir.File("run.lum"));
    const CliResult cli = RunCli(dir, {"reduce", "run.lum", "--monte-carlo", "200"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    const SReduceOutput out = ParseReduceOutput(cli.out);
    ASSERT_EQ(out.zones.size(), 40u);
    for (size_t z = 0; z < out.zones.size(); ++z) {
        EXPECT_GT(out.Zone(z, "sigma"), 0.0) << z;
        EXPECT_LT(out.Zone(z, "sigma"), 0.01) << z;
    }
    // The σ figures hold the readings' own errors (RMS 0.002 mm: little) and what the
    // interpolation between the zones and their sampling can hide: the true P-V lies at or
    // below pv-95, which a smooth mirror keeps close to its pv.
    const STrueFigures truth = TrueFigures(m.shape, -1.0, kObstructionRadius);
    EXPECT_GE(out.Number("pv-95"), truth.dPvWaves);
    if (m.bZonal) {
        EXPECT_LT(out.Number("pv-95"), out.Number("pv") + 0.1);
    } else {
        EXPECT_LT(out.Number("pv-95"), out.Number("pv") + 0.01);
        EXPECT_LT(out.Number("rms-sigma"), 0.002);
    }
    // conic <K> sigma <σ>: a conic is pinned down by the readings; a zonal surface is no conic,
    // and its misfit, far beyond the readings' errors, says so (the raised zone's sigma lies
    // between 0.08 and 0.10 over seeds 1-5: five times a smooth mirror's bound at the least).
    if (m.bZonal) {
        EXPECT_GT(out.Number("conic", 3), 0.05);
    } else {
        EXPECT_LT(out.Number("conic", 3), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Mirror, StandReduction, testing::ValuesIn(kMirrors),
                         [](const testing::TestParamInfo<SStandMirror>& info) {
                             return std::string(info.param.name);
                         });

// The same mirror with a turned-down zone on both testers: the precise readings of each give
// the same surface.
TEST(StandReductionBothTesters, MovingAndFixedSourceGiveTheSameSurface) {
    if (!LumHoldsPreciseReadings()) GTEST_SKIP() << kNoPrecise;
    CScratchDir dir;
    // Each tester's sweep covers its own nulls: a fixed source's knife travels twice as far.
    const std::vector<std::string> args = {"--zone-error", "60:20:-60", "--cover-nulls", "--steps",
                                           "40"};
    std::vector<std::string> fixed = args;
    fixed.push_back("--fixed-source");
    ASSERT_EQ(Simulate(dir, args, "moving.lum").status, 0);
    ASSERT_EQ(Simulate(dir, fixed, "fixed.lum").status, 0);
    ExpectPreciseReadingsIn(dir.File("moving.lum"));
    ExpectPreciseReadingsIn(dir.File("fixed.lum"));
    std::vector<SFigures> figures;
    for (const char* file : {"moving.lum", "fixed.lum"}) {
        const CliResult cli = RunCli(dir, {"reduce", file, "--json", "--monte-carlo", "0"});
        ASSERT_EQ(cli.status, 0) << cli.err;
        const auto json = CMiniJson::Parse(cli.out);
        ASSERT_TRUE(json);
        EXPECT_EQ((*json)["input"]["readings"].s,
                  std::string(file) == "fixed.lum" ? "fixed-source-midpoint" : "normal");
        figures.push_back(FromJson(*json));
    }
    double lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < figures[0].nm.size(); ++i) {
        lo = std::min(lo, 2 * (figures[1].nm[i] - figures[0].nm[i]) / 550);
        hi = std::max(hi, 2 * (figures[1].nm[i] - figures[0].nm[i]) / 550);
    }
    EXPECT_LE(hi - lo, 0.01);
    EXPECT_NEAR(figures[1].dRms, figures[0].dRms, 0.003);
}
