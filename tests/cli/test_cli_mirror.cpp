// zonalyze-cli mirror as a mirror maker uses it: tests made on the virtual stand with the
// mirror turned between them, gathered in a mirror file, listed, annotated and reduced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "CliTestSupport.h"

namespace {

// The value after `key` in the line that starts with `first`; NaN when there is none.
double Field(const std::string& out, const std::string& first, const std::string& key) {
    const SReduceOutput r = ParseReduceOutput(out);
    const auto it = r.lines.find(first);
    if (it == r.lines.end()) return NAN;
    for (size_t i = 0; i + 1 < it->second.size(); ++i)
        if (it->second[i] == key) return std::strtod(it->second[i + 1].c_str(), nullptr);
    return NAN;
}

// A test of the 150 mm f/8 paraboloid with astigmatism, turned `phi` on the stand.
void Simulate(const CScratchDir& dir, const std::string& astig, double axis, double phi, const std::string& save) {
    const CliResult r = RunCli(dir, {"simulate", "--astigmatism", astig, "--astigmatism-axis", std::to_string(axis),
                                     "--rotation", std::to_string(phi), "--zones", "20", "--steps", "40",
                                     "--cover-nulls", "--save", save});
    ASSERT_EQ(r.status, 0) << r.err;
}

}  // namespace

// The case: three tests at 0, 60 and 120 degrees of an astigmatic mirror, made with the
// command line; the size within 10 % and the axis within 5 degrees, with their sigma.
TEST(CliMirror, ThreeTurnedTestsGiveTheAstigmatismAndTwoSayTheAxisIsNotDetermined) {
    CScratchDir dir;
    CliResult r = RunCli(dir, {"mirror", "create", "m.mirror", "--name", "6\" f/8", "--diameter", "150",
                               "--roc", "2400", "--obstruction", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (double phi : {0.0, 60.0, 120.0}) {
        const std::string lum = "t" + std::to_string(static_cast<int>(phi)) + ".lum";
        Simulate(dir, "80nm", 35, phi, lum);
        r = RunCli(dir, {"mirror", "add", "m.mirror", lum, "--orientation", std::to_string(phi), "--note",
                         "turned", "--date", "2024-05-0" + std::to_string(1 + static_cast<int>(phi) / 60) + "T21:15"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    r = RunCli(dir, {"mirror", "reduce", "m.mirror"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 80 nm of surface P-V is 160 nm of wavefront: 0.291 wave of 550 nm.
    EXPECT_NEAR(Field(r.out, "astigmatism", "surface-pv"), 80, 8) << r.out;
    EXPECT_NEAR(Field(r.out, "astigmatism", "pv"), 160.0 / 550, 0.029) << r.out;
    EXPECT_NEAR(Field(r.out, "astigmatism", "axis"), 35, 5) << r.out;
    EXPECT_GT(Field(r.out, "astigmatism", "pv-sigma"), 0) << r.out;
    // Three tests for three parameters: the fit meets every radius, no scatter is seen.
    EXPECT_NE(r.out.find(" residual-rms none\n"), std::string::npos) << r.out;
    // ... so the sigma is the tests' own errors alone, and the line says so as the JSON does.
    EXPECT_NE(r.out.find(" sigma-from readings "), std::string::npos) << r.out;

    // With the 120-degree test left out, two orientations remain.
    ASSERT_EQ(RunCli(dir, {"mirror", "exclude", "m.mirror", "3"}).status, 0);
    ASSERT_EQ(RunCli(dir, {"mirror", "note", "m.mirror", "2", "pitch lap, 20 min"}).status, 0);
    r = RunCli(dir, {"mirror", "reduce", "m.mirror"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("axis undetermined"), std::string::npos) << r.out;
    EXPECT_TRUE(std::isnan(Field(r.out, "astigmatism", "axis-sigma")));
    EXPECT_GT(Field(r.out, "astigmatism", "pv-at-least"), 0.1) << r.out;
    r = RunCli(dir, {"mirror", "list", "m.mirror"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("note \"pitch lap, 20 min\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("test 3 date 2024-05-03T21:15 orientation 120.0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("excluded"), std::string::npos) << r.out;
    ASSERT_EQ(RunCli(dir, {"mirror", "exclude", "m.mirror", "3", "--include"}).status, 0);
    r = RunCli(dir, {"mirror", "reduce", "m.mirror", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"axis_determined\": true"), std::string::npos) << r.out;

    // A test whose sweep missed the outer zones' nulls: its figures are of the zones measured,
    // and its line and JSON say so as reduce does.
    r = RunCli(dir, {"simulate", "--zones", "20", "--steps", "20", "--classic-sweep", "--save", "short.lum"});
    ASSERT_EQ(r.status, 3) << r.err;
    ASSERT_EQ(RunCli(dir, {"mirror", "add", "m.mirror", "short.lum"}).status, 0);
    r = RunCli(dir, {"mirror", "list", "m.mirror"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t line = r.out.find("test 4 ");
    ASSERT_NE(line, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" verdict-state incomplete without-null ", line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("verdict-state"), r.out.rfind("verdict-state")) << r.out;  // that test's only
    r = RunCli(dir, {"mirror", "reduce", "m.mirror", "--json", "--monte-carlo", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"verdict_state\": \"incomplete\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"verdict_state\": \"final\""), std::string::npos) << r.out;
    // Two such tests averaged lack the same zones: the average says so too (it gave its
    // figures bare before).
    r = RunCli(dir, {"simulate", "--zones", "20", "--steps", "20", "--classic-sweep", "--seed", "2",
                     "--save", "short2.lum"});
    ASSERT_EQ(r.status, 3) << r.err;
    ASSERT_EQ(RunCli(dir, {"mirror", "add", "m.mirror", "short2.lum"}).status, 0);
    r = RunCli(dir, {"mirror", "reduce", "m.mirror", "--average", "4,5", "--monte-carlo", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t average = r.out.find("average tests 4,5 ");
    ASSERT_NE(average, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" verdict-state incomplete without-null ", average), std::string::npos) << r.out;
    r = RunCli(dir, {"mirror", "reduce", "m.mirror", "--average", "4,5", "--monte-carlo", "0", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["average"]["verdict_state"], "incomplete");
    EXPECT_FALSE(j["average"]["zones_missing"].empty());
}

TEST(CliMirror, RefusesWhatWouldLoseOrMisreadATest) {
    CScratchDir dir;
    ASSERT_EQ(RunCli(dir, {"mirror", "create", "m.mirror", "--diameter", "150", "--roc", "2400"}).status, 0);
    const std::string before = ReadText(dir.File("m.mirror"));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"mirror", "create", "m.mirror", "--diameter", "150", "--roc", "2400"}, 1, "exists already"},
        {{"mirror", "create", "n.mirror", "--diameter", "150"}, 2, "--roc"},
        {{"mirror", "add", "m.mirror", "none.lum"}, 1, "none.lum"},
        {{"mirror", "add", "m.mirror", "./m.mirror", "--reference"}, 2,
         "the mirror file 'm.mirror' is the same file as the test file './m.mirror'"},
        {{"mirror", "add", "m.mirror", "t.lum", "--date", "yesterday"}, 2, "--date"},
        {{"mirror", "note", "m.mirror", "7", "x"}, 1, "no test 7"},
        {{"mirror", "reduce", "m.mirror", "--average", "1"}, 2, "--average"},
        {{"mirror", "fold", "m.mirror"}, 2, "unknown action"},
        {{"mirror", "list", "m.mirror", "--diameter", "200"}, 2, "create only"},
        {{"mirror", "list", "other.mirror"}, 1, "other.mirror"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadText(dir.File("m.mirror")), before) << c.says;
    }
    // A test of another mirror is not added.
    ASSERT_EQ(RunCli(dir, {"simulate", "--diameter", "100", "--roc", "1500", "--zones", "6", "--steps", "30",
                           "--cover-nulls", "--save", "small.lum"}).status, 0);
    CliResult r = RunCli(dir, {"mirror", "add", "m.mirror", "small.lum"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("100"), std::string::npos) << r.err;
    // A referenced test whose file changed is named and not read as the test.
    ASSERT_EQ(RunCli(dir, {"simulate", "--zones", "6", "--steps", "30", "--cover-nulls", "--save", "t.lum"}).status, 0);
    ASSERT_EQ(RunCli(dir, {"mirror", "add", "m.mirror", "t.lum", "--reference"}).status, 0);
    ASSERT_EQ(RunCli(dir, {"mirror", "list", "m.mirror"}).status, 0);
    ASSERT_EQ(RunCli(dir, {"simulate", "--zones", "6", "--steps", "30", "--cover-nulls", "--seed", "9", "--save",
                           "t.lum"}).status, 0);
    r = RunCli(dir, {"mirror", "list", "m.mirror"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("test 1 date"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" changed "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("t.lum"), std::string::npos) << r.err;
    std::remove(dir.File("t.lum").c_str());
    r = RunCli(dir, {"mirror", "reduce", "m.mirror"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" missing "), std::string::npos) << r.out;
    // The JSON says what the line says: the test kept as a file's name, and that file gone.
    r = RunCli(dir, {"mirror", "reduce", "m.mirror", "--json"});
    EXPECT_EQ(r.status, 1);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["tests"][0]["storage"], "file");
    EXPECT_EQ(j["tests"][0]["content"], "missing");
}
