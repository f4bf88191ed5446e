// zonalyze-cli simulate and report with the precise readings: their accuracy on a table of
// mirrors, zones without a null, a dead stand, and the options around them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <map>
#include <sstream>

#include "ScriptedHost.h"
#include "cli/CliTestSupport.h"
#include "doc/LumetryDoc.h"

namespace {

// One zone line: "zone <i> radius <mm> roc <mm> ... precise <mm> sigma <mm> precise-error <mm>"
// or "... precise none", read as keyword-value pairs.
struct SZone {
    std::map<std::string, std::string> v;
    double Num(const std::string& key) const { return std::stod(v.at(key)); }
    bool HasPrecise() const { return v.count("precise") && v.at("precise") != "none"; }
};

struct SRun {
    CliResult cli;
    std::vector<SZone> zones;
    std::map<std::string, double> summary;
};

SRun RunSimulate(const CScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "simulate");
    SRun run;
    run.cli = RunCli(dir, args);
    std::istringstream in(run.cli.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        SZone zone;
        while (words >> key >> value) zone.v[key] = value;
        if (zone.v.count("zone")) run.zones.push_back(zone);
        else if (zone.v.size() == 1) {
            char* end = nullptr;
            const double v = std::strtod(zone.v.begin()->second.c_str(), &end);
            if (end && *end == '\0') run.summary[zone.v.begin()->first] = v;
        }
    }
    return run;
}

struct SMirror {
    double diameter, roc, conic;
    const char* zoneError;  // "" for none
    bool fixed;
};

std::string Name(const SMirror& m) {
    std::ostringstream s;
    s << "D" << m.diameter << "_R" << m.roc << "_K" << (m.conic < 0 ? "m" : "") << std::abs(m.conic)
      << (m.zoneError[0] ? "_zone" : "") << (m.fixed ? "_fixed" : "_moving");
    std::string n = s.str();
    for (char& c : n)
        if (c == '.') c = 'p';
    return n;
}

void PrintTo(const SMirror& m, std::ostream* os) { *os << Name(m); }

}  // namespace

// The precise readings against the exact null at each zone's stated radius, default noise:
// RMS at most 0.002 mm, every zone within max(0.005 mm, 5e-4 R w / h), about half a grey
// level of zone difference. A few mirrors across the range, 10 zones and 50 steps;
// scripts/precise-accuracy.sh measures the whole table with 40 zones and 100 steps. The
// simulated zonal errors are cos^2 bumps, whose curvature jumps at their edges: the zones here
// lie more than a pixel from those edges, where the pixels cannot tell the jump's place (a
// zone a third of a pixel from one read 0.016 mm off in a run with 12 zones).
class PreciseAccuracy : public testing::TestWithParam<SMirror> {};

TEST_P(PreciseAccuracy, EveryZoneWithinItsBound) {
    const SMirror m = GetParam();
    CScratchDir dir;
    std::vector<std::string> args = {"--diameter", std::to_string(m.diameter), "--roc",
                                     std::to_string(m.roc), "--conic", std::to_string(m.conic),
                                     "--zones", "10", "--steps", "50", "--cover-nulls"};
    if (m.zoneError[0]) args.insert(args.end(), {"--zone-error", m.zoneError});
    if (m.fixed) args.push_back("--fixed-source");
    const SRun run = RunSimulate(dir, args);
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    ASSERT_EQ(run.zones.size(), 10u);
    const double slit = 0.1;
    for (const SZone& z : run.zones) {
        ASSERT_TRUE(z.HasPrecise()) << z.v.at("zone");
        const double h = z.Num("radius");
        const double bound = std::max(0.005, 5e-4 * m.roc * slit / h);
        EXPECT_LE(std::abs(z.Num("precise-error")), bound) << "zone " << z.v.at("zone");
        // Where only the two steps around the null lie in the linear range, sigma is half
        // their distance, a bound; elsewhere the standard error of the fit.
        EXPECT_GT(z.Num("sigma"), 0.0);
        EXPECT_LT(z.Num("sigma"), 0.01);
        EXPECT_NEAR(z.Num("precise-error"), z.Num("precise") - z.Num("nominal-theory"), 2e-6);
    }
    EXPECT_LE(run.summary.at("precise-rms-error"), 0.002) << run.cli.out;
    // A 400 mm f/4 read against the stated radii: the classic readings are off by about
    // 0.09 mm at the rim, the precise ones are not.
    if (m.diameter == 400 && m.roc == 3200) {
        EXPECT_GT(run.summary.at("nominal-max-error"), 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mirrors, PreciseAccuracy,
    testing::Values(SMirror{400, 3200, -1, "", false}, SMirror{400, 3200, -1, "", true},
                    SMirror{100, 2000, 0, "", false}, SMirror{100, 2000, 0, "", true},
                    SMirror{200, 1600, -1, "70:20:-80", false}, SMirror{200, 1600, -1, "70:20:-80", true},
                    SMirror{250, 3500, -0.8, "60:25:100", false},
                    SMirror{250, 3500, -0.8, "60:25:100", true}),
    [](const testing::TestParamInfo<SMirror>& info) { return Name(info.param); });

// A slit so narrow that one knife step carries the brightness across the whole band: the test
// ends all the same, and reads as well as with a wide slit.
TEST(PreciseSimulate, NarrowSlitCompletes) {
    CScratchDir dir;
    const SRun run = RunSimulate(dir, {"--slit", "0.02", "--zones", "10", "--steps", "40", "--cover-nulls"});
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    EXPECT_NE(run.cli.err.find("recorded with the brightness outside the band"), std::string::npos)
        << run.cli.err;
    for (const SZone& z : run.zones) {
        ASSERT_TRUE(z.HasPrecise());
        EXPECT_LE(std::abs(z.Num("precise-error")), 0.005) << z.v.at("zone");
    }
}

TEST(PreciseSimulate, SweepTooShortMarksItsZonesAndExitsThree) {
    CScratchDir dir;
    // 20 steps of 0.05 mm from 0.5 mm inside R reach 0.45 mm beyond it: the outer four of ten
    // zones null further out.
    const SRun run = RunSimulate(dir, {"--zones", "10", "--steps", "20", "--classic-sweep",
                               "--save", "short.lum", "--report", "short.txt"});
    EXPECT_EQ(run.cli.status, 3) << run.cli.err;
    ASSERT_EQ(run.zones.size(), 10u);
    for (const SZone& z : run.zones) {
        const int i = std::stoi(z.v.at("zone"));
        EXPECT_EQ(z.HasPrecise(), i < 6) << i;
        if (i >= 6) {
            EXPECT_EQ(z.v.at("precise"), "none");
            EXPECT_EQ(z.v.at("flags"), "no-null,null-beyond");
            // The classic ROC of such a zone is the first step's: it has no error, and the
            // figures are of the zones read (before, the first step's distance from the null,
            // about a millimetre, was the test's max-error).
            EXPECT_EQ(z.v.at("error"), "none");
            EXPECT_EQ(z.v.at("nominal-error"), "none");
        }
    }
    EXPECT_LT(run.summary.at("max-error"), 0.1) << run.cli.out;
    EXPECT_LT(run.summary.at("nominal-max-error"), 0.1) << run.cli.out;
    EXPECT_NE(run.cli.err.find("No null within the sweep (ROC 2399.500 to 2400.450 mm) for zones 6 "
                               "to 9."),
              std::string::npos)
        << run.cli.err;
    EXPECT_NE(run.cli.err.find("sweep about 1.67 mm"), std::string::npos) << run.cli.err;
    // The finished test is kept all the same.
    EXPECT_TRUE(FileExists(dir.File("short.lum")));
    EXPECT_TRUE(FileExists(dir.File("short.txt")));

    const CliResult report = RunCli(dir, {"report", "short.lum"});
    EXPECT_EQ(report.status, 3) << report.err;
    std::istringstream lines(report.out);
    std::string line;
    int none = 0;
    while (std::getline(lines, line)) {
        if (line.find("precise none") != std::string::npos) {
            ++none;
            EXPECT_NE(line.find(" no-null "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(none, 4) << report.out;
    EXPECT_NE(report.out.find("precise none flags no-null,null-beyond"), std::string::npos)
        << report.out;

    // The reduction over the six zones with a null is no verdict until it is accepted: no
    // Pass, every figure of the surface marked, the missing zones named; in JSON too.
    const CliResult reduce = RunCli(dir, {"reduce", "short.lum"});
    EXPECT_EQ(reduce.status, 3) << reduce.err;
    for (const char* want : {"millies-lacroix incomplete\n", "verdict-state incomplete\n",
                             "without-null 4 of 10: 6 7 8 9\n", "\npv ", " incomplete\nrms "}) {
        EXPECT_NE(reduce.out.find(want), std::string::npos) << want << "\n" << reduce.out;
    }
    EXPECT_EQ(reduce.out.find("millies-lacroix pass"), std::string::npos) << reduce.out;
    EXPECT_NE(reduce.out.find("earns no pass"), std::string::npos) << reduce.out;
    const CliResult json = RunCli(dir, {"reduce", "short.lum", "--json"});
    EXPECT_NE(json.out.find("\"millies_lacroix\":\"incomplete\""), std::string::npos);
    EXPECT_NE(json.out.find("\"zones_missing\":[6,7,8,9]"), std::string::npos);
    EXPECT_NE(json.out.find("\"flags\":[\"no-null\",\"null-beyond\"]"), std::string::npos);
    const CliResult accepted = RunCli(dir, {"reduce", "short.lum", "--accept-partial"});
    EXPECT_EQ(accepted.status, 3);
    EXPECT_NE(accepted.out.find("verdict-state accepted-partial\n"), std::string::npos) << accepted.out;
    EXPECT_EQ(accepted.out.find("incomplete"), std::string::npos) << accepted.out;
}

// A planned sweep on the default mirror takes at most half the classic 100 steps and covers
// every zone; a raised zone pushes some nulls past the plan, and the refinement follows them
// there, marked, instead of leaving them without a reading. The refinement's rows travel in a
// block of their own: the classic table is the sweep's.
TEST(PreciseSimulate, PlannedSweepAndRefinement) {
    CScratchDir dir;
    const SRun plain = RunSimulate(dir, {"--save", "plain.lum"});
    ASSERT_EQ(plain.cli.status, 0) << plain.cli.err;
    EXPECT_NE(plain.cli.err.find("planned sweep: 34 steps"), std::string::npos) << plain.cli.err;
    for (const SZone& z : plain.zones) {
        ASSERT_TRUE(z.HasPrecise());
        EXPECT_LE(std::abs(z.Num("precise-error")), 0.005);
    }
    const SRun zonal = RunSimulate(dir, {"--zone-error", "60:20:-60", "--save", "zonal.lum"});
    ASSERT_EQ(zonal.cli.status, 0) << zonal.cli.err;
    int beyond = 0;
    for (const SZone& z : zonal.zones) {
        ASSERT_TRUE(z.HasPrecise()) << z.v.at("zone");
        if (z.v.count("flags") && z.v.at("flags").find("beyond-plan") != std::string::npos) {
            ++beyond;
            EXPECT_NE(z.v.at("flags").find("refined"), std::string::npos);
            EXPECT_LE(std::abs(z.Num("precise-error")), 3 * z.Num("sigma") + 0.005);
        }
    }
    EXPECT_GT(beyond, 0) << zonal.cli.out;
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.LoadFile(dir.File("zonal.lum"), &error)) << error;
    EXPECT_EQ(doc.m_nRocSteps, 34);
    EXPECT_FALSE(doc.m_refine.roc.empty());
    int flagged = 0;
    for (int z = 0; z < doc.m_nZones; ++z)
        if (doc.m_precise.zones[static_cast<size_t>(z)].nFlags & kPreciseBeyondPlan) ++flagged;
    EXPECT_EQ(flagged, beyond);
    const CliResult report = RunCli(dir, {"report", "zonal.lum"});
    EXPECT_NE(report.out.find("flags refined,beyond-plan"), std::string::npos) << report.out;
}

TEST(PreciseSimulate, ReportPrintsTheStoredPreciseReadings) {
    CScratchDir dir;
    const SRun run = RunSimulate(dir, {"--zones", "4", "--steps", "30", "--cover-nulls", "--save", "t.lum"});
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    const CliResult report = RunCli(dir, {"report", "t.lum"});
    ASSERT_EQ(report.status, 0) << report.err;
    std::string expected;
    for (const SZone& z : run.zones) {
        char line[256];
        std::snprintf(line, sizeof line, "zone %s radius %s roc %s precise %s sigma %s\n",
                      z.v.at("zone").c_str(), z.v.at("radius").c_str(), z.v.at("roc").c_str(),
                      z.v.at("precise").c_str(), z.v.at("sigma").c_str());
        expected += line;
    }
    EXPECT_EQ(report.out, expected);
}

// The controller's end of the line closes: during the first knife corrections (poll 12) or
// between ROC moves (poll 40). The test stops on the first move that cannot be written. At
// poll 15 the controller dies with the first knife step unread: the count of lines carried
// out tells. The ROC move's length is the plan's step, whatever ten steps over the nulls make.
TEST(PreciseSimulate, DeadStandExitsOneNamingTheFailure) {
    struct Case {
        const char* polls;
        const char* failure;
        const char* lost;
    };
    for (const Case& c :
         {Case{"12", "The KNIFE axis did not move: 'mgs 64' could not be written", nullptr},
          Case{"40", "The ROC axis did not move: 'mgw ", nullptr},
          Case{"15", "The KNIFE axis did not move: 'mgs 64' could not be written",
               "the stage controller sent 2 lines, the virtual stage carried out 1 (ROC moves 0, "
               "knife moves 0)"}}) {
        CScratchDir dir;
        const SRun run = RunSimulate(dir, {"--zones", "6", "--steps", "10", "--hang-up-after", c.polls});
        EXPECT_EQ(run.cli.status, 1) << c.polls;
        EXPECT_NE(run.cli.err.find("Automatic Test stopped: "), std::string::npos) << run.cli.err;
        EXPECT_NE(run.cli.err.find(c.failure), std::string::npos) << run.cli.err;
        EXPECT_NE(run.cli.err.find("rows were recorded"), std::string::npos) << run.cli.err;
        EXPECT_EQ(run.cli.err.find("carried out") != std::string::npos, c.lost != nullptr) << run.cli.err;
        if (c.lost) {
            EXPECT_NE(run.cli.err.find(c.lost), std::string::npos) << run.cli.err;
        }
        EXPECT_TRUE(run.zones.empty());
        EXPECT_FALSE(FileExists(dir.File("zonalyze.txt")));
    }
}

TEST(PreciseSimulate, CameraSizeAndObstruction) {
    CScratchDir dir;
    const SRun run = RunSimulate(dir, {"--camera", "320x240", "--obstruction", "40", "--zones", "5",
                               "--steps", "30", "--cover-nulls"});
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    // The mirror keeps its share of the picture: half the default radius of 200 px.
    EXPECT_NE(run.cli.err.find("radius 100 px"), std::string::npos) << run.cli.err;
    ASSERT_EQ(run.zones.size(), 5u);
    EXPECT_NEAR(run.zones[0].Num("radius"), 20 + 55 * 0.5 / 5, 1e-6);
    for (const SZone& z : run.zones) EXPECT_LE(std::abs(z.Num("precise-error")), 0.005);
}

TEST(PreciseSimulate, SavesBeforeTheReportSoAFailedReportKeepsTheTest) {
    CScratchDir dir;
    const SRun run = RunSimulate(dir, {"--zones", "4", "--steps", "30", "--cover-nulls", "--save", "t.lum",
                               "--report", dir.File("missing/r.txt")});
    EXPECT_EQ(run.cli.status, 1);
    EXPECT_NE(run.cli.err.find("missing/r.txt"), std::string::npos) << run.cli.err;
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.LoadFile(dir.File("t.lum"), &error)) << error;
    EXPECT_TRUE(doc.m_bResults);
    EXPECT_TRUE(doc.m_precise.bResults);
}

// A working folder where nothing can be made (here /proc, which takes no file even from root)
// cannot take the test's own report. The test did complete: it is saved first, the report's
// failure is named, and the exit is not 0.
TEST(PreciseSimulate, AFinishedTestIsSavedWhenTheWorkingFolderTakesNoReport) {
    CScratchDir dir;
    std::string cmd = "cd /proc && ";
    cmd += ShellQuote(ZONALYZE_CLI_PATH);
    cmd += " simulate --zones 4 --steps 30 --cover-nulls --save " + ShellQuote(dir.File("t.lum"));
    cmd += " >/dev/null 2>" + ShellQuote(dir.File("err"));
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = ReadText(dir.File("err"));
    EXPECT_NE(err.find("the test completed, but its report could not be written: Failed to write "
                       "'zonalyze.txt'"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("the test was saved to '" + dir.File("t.lum") + "'"), std::string::npos) << err;
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.LoadFile(dir.File("t.lum"), &error)) << error;
    EXPECT_TRUE(doc.m_bResults);
}

// A stopped test keeps its rows where the user asked: in the --save file, which reads as a test
// without results in the classic layout and gives this program the rows back.
TEST(PreciseSimulate, AStoppedTestsRowsAreKeptInTheSavedFile) {
    CScratchDir dir;
    const SRun run = RunSimulate(dir, {"--zones", "6", "--steps", "10", "--hang-up-after", "40", "--save", "x.lum"});
    EXPECT_EQ(run.cli.status, 1);
    EXPECT_NE(run.cli.err.find(" rows were recorded; they are kept."), std::string::npos) << run.cli.err;
    EXPECT_NE(run.cli.err.find(" recorded row(s) were saved to 'x.lum' as a test that did not complete"),
              std::string::npos)
        << run.cli.err;
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.LoadFile(dir.File("x.lum"), &error)) << error;
    EXPECT_FALSE(doc.m_bResults);
    EXPECT_GE(doc.m_test.nRecordedSteps, 1);
    EXPECT_LT(doc.m_test.nRecordedSteps, doc.m_nRocSteps);
    EXPECT_GT(doc.m_pRocAtStep[0], 2000.0);
    const std::vector<uint8_t> bytes = ReadBytes(dir.File("x.lum"));
    ASSERT_GT(bytes.size(), 68u);
    EXPECT_EQ(GetLE32(&bytes[56]), 0u);  // the classic results flag: no results
    EXPECT_EQ(std::string(bytes.begin() + 68, bytes.begin() + 72), "ZROW");
    const CliResult report = RunCli(dir, {"report", "x.lum"});
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(report.err.find("holds the " + std::to_string(doc.m_test.nRecordedSteps) + " of " +
                              std::to_string(doc.m_nRocSteps) + " rows of a test that did not complete"),
              std::string::npos)
        << report.err;

    // Without --save the rows go with the program, and it says so.
    const SRun lost = RunSimulate(dir, {"--zones", "6", "--steps", "10", "--hang-up-after", "40"});
    EXPECT_NE(lost.cli.err.find(" recorded row(s) are not kept: --save FILE.lum keeps them"),
              std::string::npos)
        << lost.cli.err;
}

TEST(PreciseSimulate, RejectsBadNewOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--camera", "640"},        {"--camera", "32x32"},       {"--camera", "640x480x"},
        {"--camera", "9000x100"},   {"--obstruction", "-1"},     {"--obstruction", "80"},
        {"--obstruction", "nan"},   {"--hang-up-after", "0"},    {"--hang-up-after", "x"},
        {"--cover-nulls", "--start", "2399"}, {"--cover-nulls", "--increment", "0.1"},
    };
    CScratchDir dir;
    for (const auto& args : cases) {
        const SRun run = RunSimulate(dir, args);
        EXPECT_EQ(run.cli.status, 2) << args[0] << " " << args[1];
        EXPECT_TRUE(run.zones.empty());
    }
    const SRun help = RunSimulate(dir, {"--help"});
    for (const char* opt : {"--camera WxH", "--obstruction MM", "--hang-up-after N", "--cover-nulls",
                            "precise-error"})
        EXPECT_NE(help.cli.out.find(opt), std::string::npos) << opt;
}

// The envelope of the accuracy targets in a small table that runs fast: 100 to 600 mm, f/3 to
// f/12, conics from -1.2 to +0.3, slits from 0.02 to 0.3 mm, zonal errors, both testers, the
// planned sweep and its refinement, 12 zones. Every zone lies within its bound or carries a
// flag with a sigma that covers its error; sigma covers the errors about as often as a normal
// error's does; the zones without a flat-null or two-points flag read to 0.002 mm RMS; a
// perfect mirror's verdict has its P-V within its own pv-95 of zero and passes
// Millies-Lacroix. scripts/precise-accuracy.sh (SET=envelope) runs the whole table.
struct SEnvelopeMirror {
    double diameter, roc, conic;
    const char* zoneError;
    double slit;
    bool fixed;
};

void PrintTo(const SEnvelopeMirror& m, std::ostream* os) {
    *os << "D" << m.diameter << " R" << m.roc << " K" << m.conic << " w" << m.slit
        << (m.zoneError[0] ? std::string(" z") + m.zoneError : "") << (m.fixed ? " fixed" : "");
}

class PreciseEnvelope : public testing::TestWithParam<SEnvelopeMirror> {};

TEST_P(PreciseEnvelope, EveryZoneWithinItsBoundOrFlaggedAndCovered) {
    const SEnvelopeMirror m = GetParam();
    CScratchDir dir;
    std::vector<std::string> args = {"--diameter", std::to_string(m.diameter), "--roc",
                                     std::to_string(m.roc), "--conic", std::to_string(m.conic),
                                     "--slit", std::to_string(m.slit), "--zones", "12",
                                     "--save", "t.lum"};
    if (m.zoneError[0]) args.insert(args.end(), {"--zone-error", m.zoneError});
    if (m.fixed) args.push_back("--fixed-source");
    const SRun run = RunSimulate(dir, args);
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    ASSERT_EQ(run.zones.size(), 12u);
    int within3 = 0;
    double sumSq = 0;
    int unflagged = 0;
    for (const SZone& z : run.zones) {
        ASSERT_TRUE(z.HasPrecise()) << z.v.at("zone");
        const double error = std::abs(z.Num("precise-error")), sigma = z.Num("sigma");
        const double bound = std::max(0.005, 5e-4 * m.roc * m.slit / z.Num("radius"));
        const std::string flags = z.v.count("flags") ? z.v.at("flags") : "";
        const bool flagged = flags.find("flat-null") != std::string::npos ||
                             flags.find("two-points") != std::string::npos ||
                             flags.find("several-nulls") != std::string::npos ||
                             flags.find("uncertain") != std::string::npos;
        if (error <= 3 * sigma) ++within3;
        if (!flagged) {
            sumSq += error * error;
            ++unflagged;
        }
        // Within the bound, or a sigma that says how far off it may be.
        EXPECT_TRUE(error <= bound || error <= 3 * sigma)
            << "zone " << z.v.at("zone") << " error " << error << " bound " << bound << " sigma " << sigma;
    }
    // Sigma covers most errors at three sigma in twelve zones (the script counts the table).
    EXPECT_GE(within3, 10) << run.cli.out;
    // 0.002 mm over the whole table (the script's); a mirror of twelve zones alone a little more.
    if (unflagged > 0) {
        EXPECT_LE(std::sqrt(sumSq / unflagged), 0.0025) << run.cli.out;
    }
    if (!m.zoneError[0] && m.conic == -1) {
        const CliResult reduce = RunCli(dir, {"reduce", "t.lum", "--monte-carlo", "200"});
        ASSERT_EQ(reduce.status, 0) << reduce.err;
        const SReduceOutput out = ParseReduceOutput(reduce.out);
        EXPECT_LE(out.Number("pv"), out.Number("pv-95"));
        EXPECT_NE(reduce.out.find("millies-lacroix pass"), std::string::npos) << reduce.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Envelope, PreciseEnvelope,
    testing::Values(SEnvelopeMirror{100, 600, -1, "", 0.02, false},
                    SEnvelopeMirror{100, 2400, 0.3, "", 0.3, true},
                    SEnvelopeMirror{200, 4800, -1, "60:20:80", 0.05, false},
                    SEnvelopeMirror{300, 1800, -1, "", 0.1, true},
                    SEnvelopeMirror{400, 2400, -1, "", 0.05, false},
                    SEnvelopeMirror{450, 10800, -1.2, "150:40:100", 0.2, true},
                    SEnvelopeMirror{500, 3000, -1, "", 0.02, false},
                    SEnvelopeMirror{600, 3600, -1, "", 0.1, true}));
