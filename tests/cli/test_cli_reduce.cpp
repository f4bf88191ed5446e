// zonalyze-cli reduce: tables of outside readings, test data files alone and averaged, the
// JSON output, and every input it cannot reduce refused with one line and exit status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "ScriptedHost.h"
#include "cli/CliTestSupport.h"
#include "reduce/MiniJson.h"
#include "reduce/PublishedData.h"
#include "sim/MirrorOptics.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A classic test of a 150 mm f/8 paraboloid on 12 zones, saved as this program saves it:
// every zone crosses zero, its reading is the exact null at the radius the scan sampled,
// shifted by `zero` and wobbling by +-wobble from zone to zone.
void SaveClassicTest(const std::string& path, double zero, double wobble, double zone2 = 0) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = 12;
    doc.m_nRocSteps = 3;
    doc.AllocateZoneArrays(false);
    doc.m_nRadiusPx = 200;
    for (int s = 0; s < 3; ++s) {
        doc.m_pRocAtStep[s] = 2400 + s;
        for (int z = 0; z < 12; ++z) doc.m_pRawData[z + s * 12] = s - 1;
    }
    const CMirrorOptics optics(SMirrorShape{});
    for (int z = 0; z < 12; ++z)
        doc.m_dZoneRoc[z] = optics.MovingSourceNull(doc.ClassicSampledZoneRadius(z)) + zero +
                            (z % 2 ? wobble : -wobble);
    if (zone2 != 0) doc.m_dZoneRoc[2] = zone2;
    doc.m_bResults = true;
    std::string error;
    ASSERT_TRUE(doc.SaveFile(path, &error)) << error;
}

}  // namespace

// The published readings reduce to the published figures for every radius convention, and
// the JSON carries the same figures as the text.
TEST(CliReduce, PublishedTableGivesThePublishedFigures) {
    CScratchDir dir;
    WriteFile(dir.File("published.txt"), kPublishedTable);
    struct Case {
        const char* rule;
        double rmsNm, conic;
        const char* firstRadius;
    } cases[] = {{"mean", 3.2, -0.965, "25.0000"},
                 {"couder", 1.3, -1.018, "35.3553"},
                 {"carlin", 1.8, -0.986, "30.1777"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const CliResult cli =
            RunCli(dir, {"reduce", "--table", "published.txt", "--zone-radius", c.rule});
        ASSERT_EQ(cli.status, 0) << cli.err;
        EXPECT_EQ(cli.err, "");
        const SReduceOutput out = ParseReduceOutput(cli.out);
        ASSERT_EQ(out.zones.size(), 4u) << cli.out;
        EXPECT_EQ(out.lines.at("input")[2], "fixed-source");
        EXPECT_NEAR(out.Number("conic"), c.conic, 0.003);
        EXPECT_NEAR(out.Number("surface-rms"), c.rmsNm, 0.15);
        EXPECT_EQ(out.lines.at("roc"), (std::vector<std::string>{"roc", "2400.0000", "nominal"}));
        EXPECT_EQ(out.lines.at("millies-lacroix")[1], "pass");
        EXPECT_EQ(out.lines.count("rms-sigma"), 0u);  // no standard errors, no σ figures
        // Four zones leave none out for the jackknife: its error is not known, not 0.
        EXPECT_EQ(out.lines.at("pv-sampling"), (std::vector<std::string>{"pv-sampling", "none"}));
        for (const char* key : {"pv", "rms", "strehl", "strehl-marechal"})
            EXPECT_TRUE(std::isfinite(out.Number(key))) << key;
        EXPECT_EQ(out.zones[0][3], c.firstRadius);

        const CliResult json = RunCli(dir, {"reduce", "--table", "published.txt", "--zone-radius",
                                            c.rule, "--json", "--samples", "11"});
        ASSERT_EQ(json.status, 0) << json.err;
        const auto j = CMiniJson::Parse(json.out);
        ASSERT_TRUE(j) << json.out;
        EXPECT_NEAR((*j)["summary"]["conic"].d, out.Number("conic"), 5e-5);
        EXPECT_NEAR((*j)["summary"]["rms_waves"].d, out.Number("rms"), 5e-5);
        EXPECT_EQ((*j)["profile"].a.size(), 11u);
        EXPECT_EQ((*j)["zones"].a.size(), 4u);
        EXPECT_EQ((*j)["summary"]["roc_measured"].b, false);
        EXPECT_TRUE((*j)["summary"].Has("pv_sampling_waves"));
        EXPECT_EQ((*j)["summary"]["pv_sampling_waves"].eType, SJson::kNull);
    }
}

// The first test reads as it stands; a second of the same mirror with its stand's zero
// elsewhere and the opposite wobble averages to the exact mirror, with σ from the scatter.
TEST(CliReduce, TestDataFilesAloneAndAveraged) {
    CScratchDir dir;
    SaveClassicTest(dir.File("a.lum"), 0.0, 0.004);
    SaveClassicTest(dir.File("b.lum"), 0.3, -0.004);
    const CliResult one = RunCli(dir, {"reduce", "a.lum"});
    ASSERT_EQ(one.status, 0) << one.err;
    const SReduceOutput single = ParseReduceOutput(one.out);
    ASSERT_EQ(single.zones.size(), 12u);
    EXPECT_EQ(single.lines.at("input")[2], "normal");
    EXPECT_EQ(single.lines.at("input")[8], "1");   // runs
    EXPECT_EQ(single.lines.at("roc").size(), 2u);  // distances from the mirror: measured
    EXPECT_NEAR(single.Number("roc"), 2400, 0.01);
    EXPECT_EQ(single.lines.count("pv-sigma"), 0u);

    const CliResult both = RunCli(dir, {"reduce", "a.lum", "b.lum", "--monte-carlo", "100"});
    ASSERT_EQ(both.status, 0) << both.err;
    const SReduceOutput avg = ParseReduceOutput(both.out);
    ASSERT_EQ(avg.zones.size(), 12u);
    EXPECT_EQ(avg.lines.at("input")[8], "2");
    for (size_t z = 0; z < 12; ++z) {
        EXPECT_NEAR(avg.Zone(z, "sigma"), 0.004, 1e-6) << z;
        EXPECT_EQ(avg.Zone(z, "runs"), 2) << z;
    }
    // The wobble cancels: the average is the paraboloid, 0.15 mm further out.
    EXPECT_NEAR(avg.Number("conic"), -1.0, 0.003);
    EXPECT_LT(avg.Number("pv"), single.Number("pv"));
    EXPECT_NEAR(avg.Number("roc"), 2400.15, 0.01);
    // ... which is all the two radii, 0.3 mm apart, tell of it.
    EXPECT_NEAR(avg.Number("roc-sigma"), 0.15, 0.01);
    EXPECT_EQ(avg.lines.count("strehl-sigma"), 1u);
    for (const char* key : {"pv-sigma", "rms-sigma", "roc-sigma", "pv-95", "rms-95"})
        EXPECT_GT(avg.Number(key), 0.0) << key;

    const CliResult json =
        RunCli(dir, {"reduce", "a.lum", "b.lum", "--json", "--monte-carlo", "20"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = CMiniJson::Parse(json.out);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["zones"][3]["runs"].d, 2);
    EXPECT_NEAR((*j)["zones"][3]["scatter"].d, 0.008 / std::sqrt(2.0), 1e-6);
    EXPECT_EQ((*j)["sigma"]["draws"].d, 20);
}

// A zone that never nulled is reduced around, printed as such, and makes the exit status 3.
TEST(CliReduce, ZonesWithoutANullAreMarkedAndExitThree) {
    CScratchDir dir;
    WriteFile(dir.File("t.txt"),
              "diameter 150\nroc 2400\n10 0.0208\n25 0.1302\n40 none\n55 0.6302\n70 1.0208\n");
    const CliResult cli = RunCli(dir, {"reduce", "--table", "t.txt"});
    EXPECT_EQ(cli.status, 3) << cli.err;
    EXPECT_NE(cli.err.find("1 zone(s) had no null"), std::string::npos) << cli.err;
    const SReduceOutput out = ParseReduceOutput(cli.out);
    ASSERT_EQ(out.zones.size(), 5u);
    const std::vector<std::string>& z2 = out.zones[2];
    EXPECT_EQ(z2[5], "none");  // the reading
    EXPECT_EQ(z2.back(), "no-null");
    EXPECT_TRUE(std::isnan(out.Zone(2, "couder")));
    EXPECT_TRUE(std::isnan(out.Zone(2, "surface")));
    EXPECT_TRUE(std::isfinite(out.Zone(2, "target")));
    EXPECT_EQ(out.lines.at("input")[6], "4");  // used
    EXPECT_NEAR(out.Number("conic"), -1.0, 0.01);
}

TEST(CliReduce, InputThatCannotBeReducedIsRefusedWithOneLine) {
    CScratchDir dir;
    WriteFile(dir.File("good.txt"), "diameter 150\nroc 2400\n10 0.0208\n40 0.3333\n70 1.0208\n");
    WriteFile(dir.File("two.txt"), "diameter 150\nroc 2400\n10 0.0208\n70 1.0208\n");
    WriteFile(dir.File("falling.txt"), "diameter 150\nroc 2400\n10 0.0208\n40 0.3333\n30 0.2\n");
    WriteFile(dir.File("nan.txt"), "diameter 150\nroc 2400\n10 0.0208\n40 nan\n70 1.0208\n");
    WriteFile(dir.File("nodiameter.txt"), "roc 2400\n10 0.0208\n40 0.3333\n70 1.0208\n");
    WriteFile(dir.File("relative.txt"), "diameter 150\n10 0.0208\n40 0.3333\n70 1.0208\n");
    WriteFile(dir.File("garbage.lum"), "not a test");
    {
        CScriptedHost host;
        CLumetryDoc doc(host);
        std::string error;
        ASSERT_TRUE(doc.SaveFile(dir.File("noresults.lum"), &error)) << error;
    }
    SaveClassicTest(dir.File("good.lum"), 0, 0);
    SaveClassicTest(dir.File("nanreading.lum"), 0, 0, NAN);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no input"},
        {{"good.lum", "--table", "good.txt"}, "not both"},
        {{"--table", "good.txt", "--bogus"}, "unknown option '--bogus'"},
        {{"--table"}, "--table needs a value"},
        {{"--table", "missing.txt"}, "missing.txt"},
        {{"--table", "."}, "'.'"},
        {{"garbage.lum"}, "'garbage.lum': Unexpected file format."},
        {{"noresults.lum"}, "'noresults.lum': it holds no zone results"},
        // The loader refuses a file with a non-finite field before the reduction sees it.
        {{"nanreading.lum"}, "'nanreading.lum': Unexpected file format."},
        {{"--table", "two.txt"}, "fewer than three zones (2 given)"},
        {{"--table", "falling.txt"}, "line 5: the zone radius 30 does not lie beyond the zone on line 4"},
        {{"--table", "nan.txt"}, "line 4: 'nan' is not a number"},
        {{"--table", "nodiameter.txt"}, "does not give the mirror's diameter"},
        {{"--table", "relative.txt"}, "radius of curvature is not known"},
        {{"good.lum", "--diameter", "150"}, "--diameter applies to --table input"},
        {{"good.lum", "--readings", "fixed-source"}, "--readings applies to --table input"},
        {{"--table", "good.txt", "--conic", "x"}, "invalid value 'x' for --conic"},
        {{"--table", "good.txt", "--zone-radius", "median"},
         "invalid value 'median' for --zone-radius"},
        {{"--table", "good.txt", "--zone-radius", "mean"}, "needs zone edges"},
        {{"--table", "good.txt", "--monte-carlo", "-1"}, "invalid value '-1' for --monte-carlo"},
        {{"--table", "good.txt", "--wavelength", "0"}, "wavelength"},
        {{"good.lum", "good.lum", "--roc", "-5"}, "radius of curvature"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"reduce"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult cli = RunCli(dir, args);
        EXPECT_EQ(cli.status, 2);
        EXPECT_EQ(cli.out, "");
        EXPECT_EQ(cli.err.rfind("zonalyze-cli reduce: ", 0), 0u) << cli.err;
        EXPECT_EQ(std::count(cli.err.begin(), cli.err.end(), '\n'), 1) << cli.err;
        EXPECT_NE(cli.err.find(c.message), std::string::npos) << cli.err;
    }
    const CliResult ok = RunCli(dir, {"reduce", "--table", "good.txt"});
    EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST(CliReduce, HelpNamesTheOptions) {
    CScratchDir dir;
    const CliResult help = RunCli(dir, {"reduce", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--table", "--readings", "--zone-radius", "--roc", "--conic",
                               "--wavelength", "--json", "--monte-carlo"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const CliResult usage = RunCli(dir, {"--help"});
    EXPECT_NE(usage.out.find("reduce FILE.lum"), std::string::npos);
}
