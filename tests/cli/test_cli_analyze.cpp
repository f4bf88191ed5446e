// zonalyze-cli analyze on BMP pictures written here.
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"

namespace {

// A BMP file: the 14-byte file header in front of the packed DIB.
std::vector<uint8_t> BmpFile(CTestFrame frame) {
    std::vector<uint8_t> b;
    PutLE16(b, 0x4D42);
    PutLE32(b, static_cast<uint32_t>(kFileHeaderSize + frame.Size()));
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE32(b, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize));
    b.insert(b.end(), frame.Bytes(), frame.Bytes() + frame.Size());
    return b;
}

}  // namespace

TEST(CliAnalyze, FindsTheBrightDisc) {
    for (int bits : {24, 32}) {
        CScratchDir dir;
        ASSERT_TRUE(WriteBytes(dir.File("mirror.bmp"), BmpFile(DiscFrame(200, 200, 100, 100, 50, 200, 10, bits))));
        const CliResult r = RunCli(dir, {"analyze", "mirror.bmp", "--zones", "4"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "center 100 100 radius 50 brightness 200\n"
                  "zone 0 0\nzone 1 0\nzone 2 0\nzone 3 0\n")
            << bits;
    }
}

TEST(CliAnalyze, ZoneDifferencesFollowTheBrighterSide) {
    CScratchDir dir;
    // A disc whose right half is brighter, as past a knife edge off the centre of curvature.
    ASSERT_TRUE(WriteBytes(dir.File("knife.bmp"), BmpFile(CTestFrame(200, 200, 24, [](int x, int y) {
        const int dx = x - 100, dy = y - 100;
        if (dx * dx + dy * dy > 60 * 60) return Grey(0);
        return Grey(x > 100 ? 220 : 120);
    }))));
    const CliResult r = RunCli(dir, {"analyze", "knife.bmp", "--zones", "2", "--diameter", "200",
                                     "--obstruction", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    int cx, cy, radius, brightness, z0, d0, z1, d1;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "center %d %d radius %d brightness %d\nzone %d %d\nzone %d %d\n", &cx,
                          &cy, &radius, &brightness, &z0, &d0, &z1, &d1),
              8)
        << r.out;
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(z1, 1);
    EXPECT_GT(d0, 0);
    EXPECT_GT(d1, 0);
}

TEST(CliAnalyze, RefusesWhatIsNotATrueColourBmp) {
    CScratchDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("text.bmp"), std::vector<uint8_t>(100, 'A')));
    ASSERT_TRUE(WriteBytes(dir.File("tiny.bmp"), {'B', 'M', 0, 0}));
    CTestFrame grey8(16, 16, 8, nullptr);
    ASSERT_TRUE(WriteBytes(dir.File("grey8.bmp"), BmpFile(grey8)));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"analyze", "text.bmp"}, "not a 24- or 32-bit BMP"},
        {{"analyze", "tiny.bmp"}, "not a 24- or 32-bit BMP"},
        {{"analyze", "grey8.bmp"}, "not a 24- or 32-bit BMP"},
        {{"analyze", "absent.bmp"}, "No such file or directory"},
        {{"analyze"}, "no picture"},
        {{"analyze", "text.bmp", "--zones", "41"}, "--zones"},
        {{"analyze", "text.bmp", "--diameter", "x"}, "--diameter"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliAnalyze, HelpDescribesTheOptions) {
    CScratchDir dir;
    const CliResult r = RunCli(dir, {"analyze", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--zones", "--diameter", "--obstruction"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}
