// zonalyze-cli simulate: whole automatic tests on the virtual stand, read against the optics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "ScriptedHost.h"
#include "cli/CliTestSupport.h"
#include "sim/MirrorOptics.h"

namespace {

struct SZoneLine {
    int index = -1;
    double radius = 0, roc = 0, theory = 0, error = 0, nominalTheory = 0, nominalError = 0;
};

struct SRun {
    CliResult cli;
    std::vector<SZoneLine> zones;
    std::map<std::string, double> summary;  // rms-error, max-error, ..., ticks
};

SRun Simulate(const CScratchDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"simulate"};
    all.insert(all.end(), args.begin(), args.end());
    SRun run;
    run.cli = RunCli(dir, all);
    std::istringstream in(run.cli.out);
    std::string line;
    while (std::getline(in, line)) {
        SZoneLine z;
        if (line.rfind("zone ", 0) == 0) {
            // Keyword-value pairs; "none" (a zone the classic scan found no null for) is NaN.
            std::istringstream words(line);
            std::map<std::string, std::string> v;
            std::string key, value;
            while (words >> key >> value) v[key] = value;
            auto num = [&](const char* k) {
                return !v.count(k) || v[k] == "none" ? NAN : std::strtod(v[k].c_str(), nullptr);
            };
            z.index = static_cast<int>(num("zone"));
            z.radius = num("radius");
            z.roc = num("roc");
            z.theory = num("theory");
            z.error = num("error");
            z.nominalTheory = num("nominal-theory");
            z.nominalError = num("nominal-error");
            run.zones.push_back(z);
            continue;
        }
        char key[64];
        double value = 0;
        if (std::sscanf(line.c_str(), "%63s %lf", key, &value) == 2) run.summary[key] = value;
    }
    return run;
}

void ExpectCompleteRun(const SRun& run, size_t zones) {
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    ASSERT_EQ(run.zones.size(), zones) << run.cli.out;
    for (size_t i = 0; i < zones; ++i) EXPECT_EQ(run.zones[i].index, static_cast<int>(i));
    for (const char* key : {"rms-error", "max-error", "nominal-rms-error", "nominal-max-error",
                            "ticks"})
        EXPECT_EQ(run.summary.count(key), 1u) << key;
}

}  // namespace

// The accuracy the chain reaches on the default 150 mm f/8 paraboloid with the default noise:
// the readings against the exact null at the radius the scan sampled.
class SimulateDefaultMirror : public testing::TestWithParam<bool> {};

TEST_P(SimulateDefaultMirror, ReadsEveryZoneWithinTheAccuracyBounds) {
    const bool fixed = GetParam();
    CScratchDir dir;
    std::vector<std::string> args = {"--report", "run.txt", "--save", "run.lum", "--classic-sweep"};
    if (fixed) args.push_back("--fixed-source");
    const SRun run = Simulate(dir, args);
    ExpectCompleteRun(run, 40);
    EXPECT_LE(run.summary.at("rms-error"), 0.01) << run.cli.out;
    EXPECT_LE(run.summary.at("max-error"), 0.03) << run.cli.out;
    // 100 recorded steps of 16 ticks, 15 of them moves, plus the knife's corrections.
    EXPECT_GE(run.summary.at("ticks"), 100 * 16 - 3);
    EXPECT_LT(run.summary.at("ticks"), 100 * 16 + 400);

    // The zone radii are the document's, the theory is the exact null (moving source) or the
    // point halfway between the fixed source and the knife's null.
    const CMirrorOptics optics(SMirrorShape{});
    const double start = 2399.5;
    for (const SZoneLine& z : run.zones) {
        EXPECT_NEAR(z.radius, 10 + 65 * (z.index + 0.5) / 40, 1e-6);
        const double nominal = fixed ? (optics.FixedSourceNull(z.radius, start) + start) / 2
                                     : optics.MovingSourceNull(z.radius);
        EXPECT_NEAR(z.nominalTheory, nominal, 2e-6) << z.index;
        EXPECT_NEAR(z.error, z.roc - z.theory, 2e-6);
        // The truncated pixel radii sample a little inside the zone's nominal radius.
        EXPECT_LE(z.theory, z.nominalTheory + 1e-6) << z.index;
    }

    // The sequence wrote its report, the extra copy and the document file agree with it.
    const std::string report = ReadText(dir.File("run.txt"));
    EXPECT_EQ(report, ReadText(dir.File("zonalyze.txt")));
    char first[64];
    std::snprintf(first, sizeof first, "Zone 000 : ROC %2.3f", run.zones[0].roc);
    EXPECT_EQ(report.rfind(first, 0), 0u) << report.substr(0, 80);
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.LoadFile(dir.File("run.lum"), &error)) << error;
    EXPECT_TRUE(doc.m_bResults);
    EXPECT_EQ(doc.m_nZones, 40);
    EXPECT_EQ(doc.m_nRocSteps, 100);
    for (const SZoneLine& z : run.zones) EXPECT_NEAR(doc.m_dZoneRoc[z.index], z.roc, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Tester, SimulateDefaultMirror, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("FixedSource")
                                               : std::string("MovingSource");
                         });

// A sphere nulls every zone at its centre of curvature. The scan starts 0.53 mm inside R so
// that R falls between two steps; thirty steps cover it.
TEST(Simulate, SphereNullsEveryZoneAtR) {
    CScratchDir dir;
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "moving");
        std::vector<std::string> args = {"--conic", "0", "--steps", "30", "--start", "2399.47"};
        if (fixed) args.push_back("--fixed-source");
        const SRun run = Simulate(dir, args);
        ExpectCompleteRun(run, 40);
        double sum2 = 0, largest = 0;
        for (const SZoneLine& z : run.zones) {
            // Halfway between a fixed source 0.53 mm inside R and its image is R to 0.2 um.
            EXPECT_NEAR(z.theory, 2400.0, fixed ? 2e-4 : 1e-6);
            EXPECT_NEAR(z.nominalTheory, 2400.0, fixed ? 2e-4 : 1e-6);
            sum2 += (z.roc - 2400) * (z.roc - 2400);
            largest = std::max(largest, std::abs(z.roc - 2400));
        }
        EXPECT_LE(std::sqrt(sum2 / 40), 0.01) << run.cli.out;
        EXPECT_LE(largest, 0.03) << run.cli.out;
    }
}

// A zone raised by 100 nm, 20 mm wide at 50 mm radius: its inner half is steeper than the
// paraboloid, so it nulls nearer the mirror, its outer half farther away, by up to about
// R^2 e' / h = 1.8 mm. The scan starts 2.5 mm inside R to catch the near nulls.
TEST(Simulate, ZonalErrorShowsWhereItIs) {
    CScratchDir dir;
    const SRun run = Simulate(dir, {"--zone-error", "50:20:100", "--start", "2397.5",
                                    "--increment", "0.1", "--steps", "50"});
    ExpectCompleteRun(run, 40);
    const CMirrorOptics paraboloid(SMirrorShape{});
    double lowest = 0, highest = 0, lowestAt = 0, highestAt = 0;
    for (const SZoneLine& z : run.zones) {
        const double deviation = z.roc - paraboloid.MovingSourceNull(z.radius);
        if (deviation < lowest) lowest = deviation, lowestAt = z.radius;
        if (deviation > highest) highest = deviation, highestAt = z.radius;
        if (std::abs(z.radius - 50) > 10.5) {
            // Off the zone the mirror is the paraboloid, read as closely as the step allows.
            EXPECT_NEAR(deviation, 0.0, 0.05) << z.radius;
        } else {
            // On it the readings follow the traced nulls of the true surface.
            EXPECT_NEAR(z.error, 0.0, 0.03) << z.radius;
        }
    }
    EXPECT_LT(lowest, -1.0) << run.cli.out;
    EXPECT_GT(highest, 1.0) << run.cli.out;
    EXPECT_GT(lowestAt, 40.0);
    EXPECT_LT(lowestAt, 50.0);
    EXPECT_GT(highestAt, 50.0);
    EXPECT_LT(highestAt, 60.0);
}

TEST(Simulate, SameSeedSameTestAndSaveFailureIsReported) {
    CScratchDir dir;
    // 14 steps of 0.15 mm reach past the outermost zone's null (1.05 mm beyond the centre's).
    const std::vector<std::string> small = {"--zones", "8", "--steps", "14", "--seed", "7",
                                            "--increment", "0.15"};
    const SRun a = Simulate(dir, small), b = Simulate(dir, small);
    ExpectCompleteRun(a, 8);
    EXPECT_EQ(a.cli.out, b.cli.out);
    std::vector<std::string> save = small;
    save.insert(save.end(), {"--save", dir.File("missing/dir/t.lum")});
    const SRun failed = Simulate(dir, save);
    EXPECT_EQ(failed.cli.status, 1);
    EXPECT_NE(failed.cli.err.find("missing/dir/t.lum"), std::string::npos) << failed.cli.err;
}

// Each --zone-error adds a zone to the mirror: both move their zones' nulls off the
// paraboloid's, and the readings follow the mirror with both.
TEST(Simulate, SeveralZoneErrorsShapeTheMirrorTogether) {
    CScratchDir dir;
    const SRun run = Simulate(dir, {"--zones", "12", "--cover-nulls", "--zone-error", "40:12:100",
                                    "--zone-error", "62:10:-80"});
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    ASSERT_EQ(run.zones.size(), 12u);
    int first = 0, second = 0;
    for (const SZoneLine& z : run.zones) {
        const double off = z.nominalTheory - (2400 + z.radius * z.radius / 4800);
        if (std::abs(z.radius - 40) < 6 && std::abs(off) > 0.3) ++first;
        if (std::abs(z.radius - 62) < 5 && std::abs(off) > 0.3) ++second;
        if (std::abs(z.radius - 40) > 7 && std::abs(z.radius - 62) > 6) {
            EXPECT_NEAR(off, 0.0, 1e-6) << z.radius;  // off both zones: the paraboloid
        }
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_LT(run.summary.at("precise-max-error"), 0.05);
}

TEST(Simulate, RejectsBadOptionsBeforeRunning) {
    const std::vector<std::vector<std::string>> cases = {
        {"--zones", "1"},         {"--zones", "41"},          {"--steps", "401"},
        {"--steps", "x"},         {"--increment", "0"},       {"--noise", "-1"},
        {"--zone-error", "5:0:1"}, {"--zone-error", "5:1"},   {"--diameter", "-3"},
        {"--roc", "NaN"},         {"--conic", "abc"},         {"--slit", "0"},
        {"--seed", "-4"},         {"--bogus"},                {"--roc"},
        {"--start", "-1"},        {"--diameter", "3000", "--roc", "1000"},
    };
    CScratchDir dir;
    for (const auto& args : cases) {
        const SRun run = Simulate(dir, args);
        EXPECT_EQ(run.cli.status, 2) << args[0];
        EXPECT_TRUE(run.zones.empty()) << args[0];
        EXPECT_NE(run.cli.err.find("simulate: "), std::string::npos) << run.cli.err;
    }
    EXPECT_FALSE(FileExists(dir.File("zonalyze.txt")));
    const SRun help = Simulate(dir, {"--help"});
    EXPECT_EQ(help.cli.status, 0);
    EXPECT_NE(help.cli.out.find("--zone-error R:W:NM"), std::string::npos);
}
