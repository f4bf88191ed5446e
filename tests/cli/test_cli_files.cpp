// zonalyze-cli report on inputs and outputs that are not plain files it may write: it answers
// at once with the reason and loses nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
