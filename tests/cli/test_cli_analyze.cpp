// zonalyze-cli analyze on BMP pictures written here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "cli/CliTestSupport.h"
#include "imaging/BmpFileBuilder.h"

namespace {

// A BMP file: the 14-byte file header in front of the packed DIB.
std::vector<uint8_t> BmpFile(CTestFrame frame) {
    std::vector<uint8_t> b;
    // Written low byte first, 0x4D42 becomes 0x42 0x4D, the letters "BM".
    PutLE16(b, 0x4D42);
    PutLE32(b, static_cast<uint32_t>(kFileHeaderSize + frame.Size()));
    PutLE16(b, 0);
    PutLE16(b, 0);
    // The pixels' offset from the start of the file. They follow the two headers directly, since
    // 24- and 32-bit frames carry no palette.
    PutLE32(b, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize));
    b.insert(b.end(), frame.Bytes(), frame.Bytes() + frame.Size());
    return b;
}

// The disc is evenly lit, so each zone's left and right sides match and all four differences are
// 0. Tests compare the entire output with this text, so an extra line or changed spacing fails
// them as well.
constexpr const char* kDiscResult =
    "center 100 100 radius 50 brightness 200\n"
    "zone 0 0\nzone 1 0\nzone 2 0\nzone 3 0\n";

}  // namespace

TEST(CliAnalyze, FindsTheBrightDisc) {
    // Both depths hold the same disc, so the output may not depend on the bytes per pixel.
    for (int bits : {24, 32}) {
        CScratchDir dir;
        ASSERT_TRUE(WriteBytes(dir.File("mirror.bmp"), BmpFile(DiscFrame(200, 200, 100, 100, 50, 200, 10, bits))));
        const CliResult r = RunCli(dir, {"analyze", "mirror.bmp", "--zones", "4"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kDiscResult) << bits;
    }
}

// A picture without an edge along its centre lines holds no mirror: no figures, exit 1.
TEST(CliAnalyze, PictureWithoutADiscGivesNoFigures) {
    CScratchDir dir;
    // Radius 0, with disc and background both at 80, makes every pixel alike.
    ASSERT_TRUE(WriteBytes(dir.File("blank.bmp"), BmpFile(DiscFrame(64, 64, 32, 32, 0, 80, 80, 24))));
    const CliResult r = RunCli(dir, {"analyze", "blank.bmp", "--zones", "4"});
    // Status 1 says the picture was read but held no result; unreadable pictures and bad options
    // give 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no mirror disc found in 'blank.bmp'"), std::string::npos) << r.err;
}

TEST(CliAnalyze, PicturesOfEveryKindGiveTheSameResult) {
    // The disc above as capture programs, image editors and converters store it.
    const SPicture disc = GreyPicture(200, 200, [](int x, int y) {
        const int dx = x - 100, dy = y - 100;
        return dx * dx + dy * dy <= 50 * 50 ? 200 : 10;
    });
    auto parts = [&](int bitCount, std::vector<uint8_t> pixels) { return PartsFor(disc, bitCount, std::move(pixels)); };
    // The rows are stored from the top and the negative height below says so; the two must change
    // together. Ignoring the sign would flip the picture, moving row 100 to 199 - 100 = 99 and the
    // reported centre with it.
    SBmpParts topDown = parts(24, Rows24(disc, true));
    topDown.height = -200;
    // The same palette has to be used for choosing the indices and for the file, or the indices
    // would stand for other greys.
    SBmpParts grey = parts(8, RowsIndexed(disc, 8, GreyPalette()));
    grey.palette = GreyPalette();
    // Masks in the order red, green, blue, alpha. Compression 3 in the next line tells the reader
    // to take the channels from them.
    const uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const SBmpParts v5 = WithMasks(parts(32, RowsMasked(disc, 32, masks)), 124, 3, masks);
    SBmpParts rle = parts(8, Rle8(disc, GreyPalette()));
    // Marks the pixels as RLE8; without it the run codes would be read as plain indices.
    rle.compression = 1;
    rle.palette = GreyPalette();
    SBmpParts os2 = parts(24, Rows24(disc));
    // The 12-byte header has no compression field and stores width and height in 16 bits each, so
    // it needs its own parsing.
    os2.headerSize = 12;
    SBmpParts gap = parts(24, Rows24(disc));
    // The reader must go by the offset in the file header; taking the pixels straight after the
    // info header would start 202 bytes early.
    gap.gap = 202;

    const struct { const char* name; SBmpParts parts; } cases[] = {
        {"top-down", topDown}, {"8-bit grey", grey}, {"32-bit, 124-byte header with masks", v5},
        {"RLE8", rle}, {"OS/2 header", os2}, {"gap before the pixels", gap},
    };
    CScratchDir dir;
    for (const auto& c : cases) {
        // Each case overwrites the same file, so the command stays identical and only the encoding
        // differs.
        ASSERT_TRUE(WriteBytes(dir.File("mirror.bmp"), BmpBytes(c.parts)));
        const CliResult r = RunCli(dir, {"analyze", "mirror.bmp", "--zones", "4"});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, kDiscResult) << c.name;
    }
}

TEST(CliAnalyze, ZoneDifferencesFollowTheBrighterSide) {
    CScratchDir dir;
    // A disc whose right half is brighter, as past a knife edge off the centre of curvature.
    ASSERT_TRUE(WriteBytes(dir.File("knife.bmp"), BmpFile(CTestFrame(200, 200, 24, [](int x, int y) {
        const int dx = x - 100, dy = y - 100;
        if (dx * dx + dy * dy > 60 * 60) return Grey(0);
        // Right of the centre column is 220, the rest of the disc 120, so right minus left is
        // positive in both zones.
        return Grey(x > 100 ? 220 : 120);
    }))));
    const CliResult r = RunCli(dir, {"analyze", "knife.bmp", "--zones", "2", "--diameter", "200",
                                     "--obstruction", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    int cx, cy, radius, brightness, z0, d0, z1, d1;
    // All eight numbers must be read before any is used, because the variables start
    // uninitialised; the assertion ends the test otherwise.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "center %d %d radius %d brightness %d\nzone %d %d\nzone %d %d\n", &cx,
                          &cy, &radius, &brightness, &z0, &d0, &z1, &d1),
              8)
        << r.out;
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(z1, 1);
    // Only the sign is checked: a difference is positive when the right side is brighter.
    EXPECT_GT(d0, 0);
    EXPECT_GT(d1, 0);
}

TEST(CliAnalyze, RefusesWhatIsNoPictureAndSaysWhy) {
    CScratchDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("text.bmp"), std::vector<uint8_t>(100, 'A')));
    // Begins with "BM", so it passes the signature check and fails on its length instead.
    ASSERT_TRUE(WriteBytes(dir.File("tiny.bmp"), {'B', 'M', 0, 0}));
    SBmpParts jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.bitCount = 0;
    // Compression 4 declares an embedded JPEG, and the pixel bytes are the start of one.
    jpeg.compression = 4;
    jpeg.pixels = {0xFF, 0xD8, 0xFF, 0xE0};
    ASSERT_TRUE(WriteBytes(dir.File("jpeg.bmp"), BmpBytes(jpeg)));
    CTestFrame cut = DiscFrame(16, 16, 8, 8, 4, 200, 10);
    std::vector<uint8_t> cutFile = BmpFile(cut);
    // 16 pixels of 3 bytes make 48 bytes a row and 768 in 16 rows; cutting 100 leaves the 668
    // named in the expected message.
    cutFile.resize(cutFile.size() - 100);
    ASSERT_TRUE(WriteBytes(dir.File("cut.bmp"), cutFile));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The last two cases name a file that is no picture, yet expect a complaint about the option:
    // options are checked before the picture is read.
    const Case cases[] = {
        {{"analyze", "text.bmp"}, "Cannot read the picture 'text.bmp': it does not begin with \"BM\""},
        {{"analyze", "tiny.bmp"}, "Cannot read the picture 'tiny.bmp': the file ends inside its headers"},
        {{"analyze", "jpeg.bmp"}, "holds a JPEG image inside the BMP"},
        {{"analyze", "cut.bmp"}, "the file ends before its pixels do (668 of 768 bytes)"},
        {{"analyze", "absent.bmp"}, "Cannot open 'absent.bmp': No such file or directory"},
        {{"analyze", "/dev/null"}, "Cannot open '/dev/null': it is a device, not a regular file"},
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

TEST(CliAnalyze, AFifoIsRefusedAtOnce) {
    CScratchDir dir;
    const std::string fifo = dir.File("camera.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so the program runs on
    // another thread where the wait can be limited.
    auto run = std::async(std::launch::async, [&] { return RunCli(dir, {"analyze", "camera.bmp"}); });
    const bool prompt = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!prompt) {
        // Lets a reader that is waiting for a writer go on, so the test ends.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails when nobody is reading, so this rescue cannot hang
        // itself.
        if (fd >= 0) ::close(fd);
    }
    // Collected before the assertion, so the child has ended before the scratch directory it works
    // in goes away.
    const CliResult r = run.get();
    ASSERT_TRUE(prompt) << "analyze waited for a writer on the FIFO";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zonalyze-cli analyze: Cannot open 'camera.bmp': it is a FIFO, not a regular file\n");
}

TEST(CliAnalyze, NumbersMustBeFiniteAndSane) {
    CScratchDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("mirror.bmp"), BmpFile(DiscFrame(200, 200, 100, 100, 50, 200, 10))));
    // The values cover different ways to fail: 1e309 overflows a double, 1e308 is finite but far
    // too large, and 10000.001 is just past the limit.
    const std::vector<std::string> cases[] = {
        {"--diameter", "inf"}, {"--diameter", "1e308"}, {"--diameter", "1e309"},
        {"--diameter", "nan"}, {"--diameter", "-inf"}, {"--diameter", "10000.001"},
        {"--diameter", "0"}, {"--obstruction", "inf"}, {"--obstruction", "nan"},
        {"--obstruction", "-1"},
    };
    for (const auto& option : cases) {
        std::vector<std::string> args = {"analyze", "mirror.bmp"};
        args.insert(args.end(), option.begin(), option.end());
        const CliResult r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << option[0] << " " << option[1];
        EXPECT_EQ(r.out, "");
        // One line that names the option.
        EXPECT_EQ(r.err.rfind("zonalyze-cli analyze: " + option[0] + " needs ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The largest mirror taken is 10 m.
    const CliResult big = RunCli(dir, {"analyze", "mirror.bmp", "--zones", "4", "--diameter", "10000"});
    // The limit itself is accepted: 10000 mm passes where 10000.001 was refused above.
    EXPECT_EQ(big.status, 0) << big.err;
}

TEST(CliAnalyze, HelpDescribesTheOptions) {
    CScratchDir dir;
    const CliResult r = RunCli(dir, {"analyze", "--help"});
    // Help succeeds without a picture, although leaving the picture out is otherwise an error with
    // status 2.
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--zones", "--diameter", "--obstruction"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}
