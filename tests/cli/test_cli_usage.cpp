// The command line of every command: a refused argument is one line naming it, exit status 2,
// nothing on standard output; --help anywhere on the line prints the usage and exits 0.
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"

namespace {

// Checks how zonalyze-cli answers its command line, with no device involved. The first test is a
// table of argument lists and the full error text expected for each, the second puts a help flag
// behind bad arguments, and the third checks that stage treats its arguments as a sequence of
// actions. Each run goes through RunCli, which hands back status, standard output and standard
// error separately, so a message on the wrong stream fails the test.
TEST(CliUsage, EveryCommandRefusesABadArgumentWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"simulate", "--zones", "41"},
         "zonalyze-cli simulate: invalid value '41' for --zones (2..40 zones) (see --help)\n"},
        {{"simulate", "--bogus"}, "zonalyze-cli simulate: unknown option '--bogus' (see --help)\n"},
        {{"simulate", "--roc"}, "zonalyze-cli simulate: option --roc needs a value (see --help)\n"},
        {{"simulate", "--cover-nulls", "--start", "2399"},
         "zonalyze-cli simulate: --cover-nulls plans the sweep itself: give neither --start, "
         "--increment nor --classic-sweep (see --help)\n"},
        {{"reduce", "--table", "t.txt", "--table", "u.txt"},
         "zonalyze-cli reduce: invalid value 'u.txt' for --table (one table file) (see --help)\n"},
        {{"reduce", "--seed", "-1", "--table", "t.txt"},
         "zonalyze-cli reduce: invalid value '-1' for --seed (a whole number >= 0) (see --help)\n"},
        {{"report", "a.lum", "b.lum"}, "zonalyze-cli report: more than one input file ('b.lum')\n"},
        {{"report", "a.lum", "--zonal"}, "zonalyze-cli report: --zonal needs a file name\n"},
        {{"report", "a.lum", "--decimal-comma"},
         "zonalyze-cli report: --decimal-comma applies only with --csv\n"},
        {{"analyze", "a.bmp", "--zones"},
         "zonalyze-cli analyze: --zones needs a number of zones from 1 to 40\n"},
        {{"analyze", "a.bmp", "b.bmp"}, "zonalyze-cli analyze: more than one picture ('b.bmp')\n"},
        {{"stage", "positional"}, "zonalyze-cli stage: unknown argument 'positional' (see --help)\n"},
        {{"stage", "--port", "", "--move-roc", "1"},
         "zonalyze-cli stage: --port needs a device path (see --help)\n"},
        {{"stage", "--knife-auto"}, "zonalyze-cli stage: an automatic axis needs --port (see --help)\n"},
    };
    CScratchDir dir;
    for (const Case& c : cases) {
        // Names the argument list in a failure report, as the checks below are shared by the whole
        // table.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.status, 2);
        // The whole text is compared, newline included, so a second line or a changed wording
        // fails.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliUsage, HelpWinsAnywhereOnTheLine) {
    CScratchDir dir;
    for (const char* command : {"report", "analyze", "stage", "simulate", "reduce"}) {
        SCOPED_TRACE(command);
        // The unknown option and the unusable --zones value stand before -h, so a parser that
        // stopped at the first error would fail here.
        const CliResult r = RunCli(dir, {command, "--bogus", "--zones", "x", "-h"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(r.out.rfind(std::string("Usage: zonalyze-cli ") + command, 0), 0u) << r.out;
    }
}

// The stage's actions run in the order given, whichever options stand between them.
TEST(CliUsage, StageActionsKeepTheirOrder) {
    CScratchDir dir;
    // "-.5" and "-2" must be read as values although they begin with a dash. ROC goes 0 + 1 = 1,
    // is set to 5, then 5 - 2 = 3. Applying --set-roc first would print 6.0000 in the first line,
    // applying it last would print -1.0000 in the third.
    const CliResult r = RunCli(dir, {"stage", "--move-roc", "1", "--roc-steps-per-mm", "100",
                                     "--move-knife", "-.5", "--set-roc", "5", "--move-roc", "-2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last move starts from the position --set-roc gave between them.
    EXPECT_EQ(r.out,
              "Move ROC by 1.0000 (away from mirror) to Position 1.0000 !\n"
              "Move KNIFE by -0.5000 (darker) to Position -0.5000 !\n"
              "Move ROC by -2.0000 (nearer to mirror) to Position 3.0000 !\n");
}

}  // namespace
