// zonalyze-cli report on inputs and outputs that are not plain files it may write: it answers
// at once with the reason and loses nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ScriptedHost.h"
#include "cli/CliTestSupport.h"

TEST(CliFiles, AFifoOrADeviceAsInputIsRefusedAtOnce) {
    CScratchDir dir;
    // Nobody ever writes into the FIFO: reading it plainly would wait for ever.
    ASSERT_EQ(::mkfifo(dir.File("fifo.lum").c_str(), 0600), 0);
    struct Case {
        std::string input, message;
    } cases[] = {
        {"fifo.lum", "zonalyze-cli report: Cannot open 'fifo.lum': it is a FIFO, not a regular file\n"},
        {"/dev/zero", "zonalyze-cli report: Cannot open '/dev/zero': it is a device, not a regular file\n"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(dir, {"report", c.input});
        EXPECT_EQ(r.status, 2) << c.input;
        EXPECT_EQ(r.err, c.message);
    }
    EXPECT_FALSE(FileExists(dir.File("zonalyze.txt")));
}

TEST(CliFiles, OutputsThatCannotBeReplacedKeepTheirOldContent) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    LoadEvaluatedExample(doc);
    std::string error;
    ASSERT_TRUE(doc.SaveFile(dir.File("example.lum"), &error)) << error;
    ASSERT_TRUE(WriteBytes(dir.File("zonalyze.txt"), {'o', 'l', 'd'}));
    ASSERT_EQ(::chmod(dir.File("zonalyze.txt").c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo(dir.File("pipe.csv").c_str(), 0600), 0);

    CliResult r = RunCli(dir, {"report", "example.lum"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zonalyze-cli report: Access to 'zonalyze.txt' was denied: the file is read-only.\n");
    EXPECT_EQ(ReadText(dir.File("zonalyze.txt")), "old");

    r = RunCli(dir, {"report", "example.lum", "--report", "r.txt", "--csv", "pipe.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zonalyze-cli report: Failed to write 'pipe.csv': it is a FIFO, not a regular file\n");
    EXPECT_EQ(ReadText(dir.File("r.txt")), kReportExample);
}

// An output that is an input, or another output of the same command, directly, through a
// symbolic link, a hard link or another spelling of the path, or through a link that names a
// file still to be made, is refused before anything is written: exit 2, the input as it was.
TEST(CliFiles, AnOutputOnAnInputOrOnAnotherOutputIsRefusedBeforeAnyWrite) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    LoadEvaluatedExample(doc);
    std::string error;
    ASSERT_TRUE(doc.SaveFile(dir.File("t.lum"), &error)) << error;
    const std::vector<uint8_t> test = ReadBytes(dir.File("t.lum"));
    ASSERT_EQ(::symlink("t.lum", dir.File("link.lum").c_str()), 0);
    ASSERT_EQ(::link(dir.File("t.lum").c_str(), dir.File("hard.lum").c_str()), 0);
    ASSERT_EQ(::symlink("later.txt", dir.File("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"report", "t.lum", "--report", "t.lum"}, "the report 't.lum' is the same file as the input 't.lum'"},
        {{"report", "t.lum", "--report", "link.lum"}, "the report 'link.lum' is the same file as the input 't.lum'"},
        {{"report", "link.lum", "--csv", "hard.lum"}, "--csv 'hard.lum' is the same file as the input 'link.lum'"},
        {{"report", "t.lum", "--zonal", "sub/../t.lum"}, "--zonal 'sub/../t.lum' is the same file as the input"},
        {{"report", "t.lum", "--report", "r.txt", "--csv", "a.csv", "--zonal", "./a.csv"},
         "--zonal './a.csv' is the same file as --csv 'a.csv'"},
        {{"report", "t.lum", "--report", "dangling", "--csv", "later.txt"},
         "--csv 'later.txt' is the same file as the report 'dangling'"},
        {{"report", "zonalyze.txt"}, "the report 'zonalyze.txt' is the same file as the input"},
        {{"simulate", "--save", "x.lum", "--report", "x.lum"}, "--report 'x.lum' is the same file as --save 'x.lum'"},
        {{"simulate", "--save", "zonalyze.txt"}, "--save 'zonalyze.txt' is the same file as the test's report"},
        {{"export", "t.lum", "--to-csv", "link.lum"}, "--to-csv 'link.lum' is the same file as the input 't.lum'"},
        {{"export", "t.lum", "--to-wft", "a.csv", "--to-csv", "a.csv"}, "--to-csv 'a.csv' is the same file as --to-wft 'a.csv'"},
    };
    ASSERT_TRUE(WriteBytes(dir.File("zonalyze.txt"), test));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(dir.File("t.lum")), test);
        EXPECT_EQ(ReadBytes(dir.File("zonalyze.txt")), test);
        for (const char* made : {"r.txt", "a.csv", "later.txt", "x.lum"}) EXPECT_FALSE(FileExists(dir.File(made))) << made;
    }
    // Outputs of their own are written.
    const CliResult ok = RunCli(dir, {"report", "t.lum", "--report", "r.txt", "--csv", "dangling"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(FileExists(dir.File("later.txt")));
}
