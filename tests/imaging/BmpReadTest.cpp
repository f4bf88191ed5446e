// .BMP files as other programs write them: every kind the reader takes shows the same picture,
// and every kind it refuses is refused with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BmpFileBuilder.h"
#include "DibBuilder.h"
#include "imaging/BmpDecoder.h"
#include "imaging/BmpFile.h"
#include "imaging/IntensityBitmap.h"

namespace {

// Three columns (so rows need padding at 4, 16 and 24 bits) and two rows, all different, in
// channel values that 5- and 6-bit fields hold exactly.
SPicture Colours() {
    // Red 0x84 becomes 16 in a 5-bit field, and repeating the bits, (16 << 3) | (16 >> 2), gives
    // 132 = 0x84 again; 0x42 goes through 8 in the same way. Green is 0 or 0xFF throughout, which
    // 5, 6 and 10 bits hold alike.
    return {3, 2, {0x8400FF, 0xFFFFFF, 0x42FF84, 0x000000, 0xFF0000, 0x0000FF}};
}
// The picture's own pixels serve as its colour table. All six differ, so the stored indices run
// from 0 to 5 in the order of the pixels, top row first.
std::vector<uint32_t> ColoursTable() { return Colours().pixels; }

constexpr uint32_t kArgb32[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
constexpr uint32_t kAbgr32[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
// A 10-bit field holds the 8 bits with their top two repeated below: 0x84 becomes 530, and 530 >>
// 2 is 132 = 0x84 again.
constexpr uint32_t k101010[4] = {0x3FF00000, 0x000FFC00, 0x000003FF, 0};
constexpr uint32_t k565[4] = {0xF800, 0x07E0, 0x001F, 0};
constexpr uint32_t k555[4] = {0x7C00, 0x03E0, 0x001F, 0};
// RowsMasked sets all bits of the fourth mask in every pixel, so here the top bit is 1 throughout
// and must not leak into red.
constexpr uint32_t k1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};

struct ReadCase {
    const char* name;
    std::vector<uint8_t> file;
    SPicture expected;
};

// Builds each file together with the picture it must show. Variants are copies of an earlier
// SBmpParts with one or two fields changed, so a change to an early case also reaches those copied
// from it further down.
std::vector<ReadCase> ReadCases() {
    const SPicture c = Colours();
    std::vector<ReadCase> cases;
    // The bytes are made at once, so changing the parts after the call does not touch a case
    // already added.
    auto add = [&](const char* name, const SBmpParts& s, const SPicture& expected) {
        cases.push_back({name, BmpBytes(s), expected});
    };

    add("24 bits, bottom-up", PartsFor(c, 24, Rows24(c)), c);
    SBmpParts topDown = PartsFor(c, 24, Rows24(c, true));
    // The negative height and the row order passed to Rows24 have to change together; either one
    // alone would turn the picture upside down.
    topDown.height = -c.height;
    add("24 bits, top-down", topDown, c);

    // Compression stays 0 here, so BmpBytes writes no masks and the header says nothing of the
    // fourth byte. The reader has to ignore it.
    SBmpParts rgb32 = PartsFor(c, 32, RowsMasked(c, 32, kArgb32));  // the spare byte is 0xFF
    add("32 bits, spare byte set", rgb32, c);
    add("32 bits, 124-byte header with colour and alpha masks",
        WithMasks(PartsFor(c, 32, RowsMasked(c, 32, kArgb32)), 124, 3, kArgb32), c);
    // Differs from the layout of a plain 32-bit file in both channel order and row order, so the
    // reader has to follow the header's masks and its sign.
    SBmpParts v4 = WithMasks(PartsFor(c, 32, RowsMasked(c, 32, kAbgr32, true)), 108, 3, kAbgr32);
    v4.height = -c.height;
    add("32 bits, 108-byte header, red in the low byte, top-down", v4, c);
    add("32 bits, 10-bit masks behind a 40-byte header",
        WithMasks(PartsFor(c, 32, RowsMasked(c, 32, k101010)), 40, 3, k101010), c);
    // Compression 6 puts a fourth mask behind the header, here 0 for no alpha, which moves the
    // pixels from byte 66 to byte 70.
    add("32 bits, four masks behind a 40-byte header",
        WithMasks(PartsFor(c, 32, RowsMasked(c, 32, k101010)), 40, 6, k101010), c);

    // No masks are stored: for 16 bits with compression 0 the reader must assume 5-5-5 by itself.
    add("16 bits, 5-5-5", PartsFor(c, 16, RowsMasked(c, 16, k555)), c);
    add("16 bits, 5-6-5 masks", WithMasks(PartsFor(c, 16, RowsMasked(c, 16, k565)), 40, 3, k565), c);
    add("16 bits, 1-5-5-5 in a 124-byte header",
        WithMasks(PartsFor(c, 16, RowsMasked(c, 16, k1555)), 124, 3, k1555), c);

    SBmpParts indexed8 = PartsFor(c, 8, RowsIndexed(c, 8, ColoursTable()));
    indexed8.palette = ColoursTable();
    // A count of 0 at 8 bits stands for 256 entries, so the table is filled up with black to that
    // length and the pixels begin at 14 + 40 + 1024 = 1078.
    indexed8.palette.resize(256);
    add("8 bits, full table implied", indexed8, c);
    SBmpParts counted8 = indexed8;
    counted8.palette = ColoursTable();
    // With the count given, just six entries are stored and the pixels begin at 14 + 40 + 24 = 78.
    counted8.clrUsed = 6;
    add("8 bits, 6 colours counted", counted8, c);
    SBmpParts indexed4 = PartsFor(c, 4, RowsIndexed(c, 4, ColoursTable()));
    indexed4.palette = ColoursTable();
    indexed4.palette.resize(16);
    add("4 bits", indexed4, c);
    // 11 pixels leave the second byte of a row partly used: the top row is stored as 0x80, 0xA0
    // and two bytes of padding. The lower row is its complement.
    const SPicture two{11, 2, {0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0, 0xFFFFFF,
                               0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0}};
    SBmpParts indexed1 = PartsFor(two, 1, RowsIndexed(two, 1, {0, 0xFFFFFF}));
    indexed1.palette = {0, 0xFFFFFF};
    add("1 bit, 11 pixels a row", indexed1, two);

    // Grey: a camera's 8-bit picture with its grey table, and one that carries no table at all.
    const SPicture grey = GreyPicture(3, 2, [](int x, int y) { return 40 * x + 120 * y + 1; });
    SBmpParts greyTable = PartsFor(grey, 8, RowsIndexed(grey, 8, GreyPalette()));
    greyTable.palette = GreyPalette();
    add("8-bit grey with its table", greyTable, grey);
    SBmpParts greyBare = greyTable;
    // The pixels now follow the header directly, at byte 54, although a count of 0 at 8 bits
    // implies 256 entries. The indices have to be shown as greys, giving the same picture as with
    // the table.
    greyBare.palette.clear();
    add("8-bit grey without a table", greyBare, grey);

    add("OS/2 12-byte header, 24 bits", [&] {
        SBmpParts s = PartsFor(c, 24, Rows24(c));
        s.headerSize = 12;
        return s;
    }(), c);
    // The 12-byte header has no field for the number of colours. It follows from where the pixels
    // begin: (44 - 26) / 3 = 6 entries.
    add("OS/2 12-byte header, 8 bits, 6 three-byte colours before the pixels", [&] {
        SBmpParts s = PartsFor(c, 8, RowsIndexed(c, 8, ColoursTable()));
        s.headerSize = 12;
        s.palette = ColoursTable();
        return s;
    }(), c);

    // Where the pixels begin: behind a gap, or, when the file header says 0, behind the table.
    SBmpParts gap = PartsFor(c, 24, Rows24(c));
    // The file header's offset becomes 60 instead of 54. A reader that took the pixels from
    // straight behind the headers would show the 0xEE filler.
    gap.gap = 6;
    add("24 bits behind a gap of 6 bytes", gap, c);
    SBmpParts gap8 = counted8;
    gap8.gap = 2;
    add("8 bits behind a gap of 2 bytes", gap8, c);
    SBmpParts zeroOffset = counted8;
    // Only the offset in the file header changes; the pixels still begin at 78, which the reader
    // must work out from the header size and the six entries.
    zeroOffset.offBits = 0;
    add("pixel offset 0", zeroOffset, c);
    // Behind the pixels: a colour profile, say, or a writer's padding. The file is longer than
    // its headers, the pixels end before that.
    SBmpParts trailing = PartsFor(c, 24, Rows24(c));
    trailing.pixels.insert(trailing.pixels.end(), 100, 0xEE);
    add("bytes behind the pixels", trailing, c);
    SBmpParts unpadded = PartsFor(c, 24, Rows24(c));
    // A row is 9 bytes of pixels and 3 of padding. Dropping the last 3 leaves 21 bytes, which
    // still hold every pixel, so the file must load.
    unpadded.pixels.resize(unpadded.pixels.size() - 3);
    add("last row without its padding", unpadded, c);

    // RLE8, bottom row first: a run; an absolute run of 3 cut at the right edge, padded to a
    // word; a jump to x = 2; a run of 7 cut to the width; the end mark. Skipped pixels show the
    // table's first colour.
    const std::vector<uint32_t> rleTable = {0x000080, 0xFF0000, 0x00FF00, 0x0000FF};
    SBmpParts rle8;
    rle8.width = 5;
    rle8.height = 3;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.palette = rleTable;
    rle8.clrUsed = 4;
    rle8.pixels = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0,   // bottom row
                   0, 2, 2, 0, 2, 2, 0, 0,         // middle row
                   7, 3, 0, 1};                    // top row, end of picture
    const uint32_t b = 0x000080, r = 0xFF0000, g = 0x00FF00, u = 0x0000FF;
    // The expected rows are top first while the stream starts at the bottom, so its first ten
    // bytes give the last five pixels here. In the middle row pixels 0, 1 and 4 were skipped.
    add("RLE8", rle8, {5, 3, {u, u, u, u, u, b, b, g, g, b, r, r, r, g, u}});
    // RLE4: nibbles in turn, high first; an absolute run of 3 nibbles after a jump.
    SBmpParts rle4 = rle8;
    rle4.width = 4;
    rle4.height = 2;
    rle4.bitCount = 4;
    rle4.compression = 2;
    // The run 4, 0x12 gives indices 1, 2, 1, 2 along the bottom. After the line end, 0, 2, 1, 0
    // moves one pixel right and 0x21, 0x20 supply 2, 1, 2; the last nibble only fills up the byte.
    rle4.pixels = {4, 0x12, 0, 0, 0, 2, 1, 0, 0, 3, 0x21, 0x20, 0, 1};
    add("RLE4", rle4, {4, 2, {b, g, r, g, r, g, r, g}});
    return cases;
}

class BmpRead : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zonalyze-bmpread-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // Each call uses the same file name, so a returned path stands for the latest bytes only and
    // has to be loaded before the next Write.
    std::string Write(const std::vector<uint8_t>& bytes) const {
        const std::string path = m_dir + "/picture.bmp";
        WriteBytes(path, bytes);
        return path;
    }
    std::string m_dir;
};

}  // namespace

TEST_F(BmpRead, EveryKindShowsThePictureTheRightWayUp) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        // A new object for each case, since one that already holds a picture refuses to load
        // another.
        CIntensityBitmap b;
        std::string error;
        ASSERT_TRUE(b.LoadBmp(Write(c.file), &error)) << error;
        // A wrong size ends the test here, before the loops below ask for pixels that the picture
        // may not have.
        ASSERT_EQ(b.GetSize(), (CSize{c.expected.width, c.expected.height}));
        for (int y = 0; y < c.expected.height; ++y) {
            for (int x = 0; x < c.expected.width; ++x) {
                EXPECT_EQ(b.PictureRows().At(x, y), c.expected.At(x, y))
                    << "at " << x << ", " << y;
            }
        }
        // Every picture read is a frame the analysis takes: an empty accumulator of its size.
        ASSERT_TRUE(b.HasSums());
        EXPECT_EQ(b.m_nWidth, c.expected.width);
        EXPECT_EQ(b.m_nHeight, c.expected.height);
        EXPECT_EQ(b.m_nFrames, 0);
    }
}

TEST_F(BmpRead, TheFrameHandedOnIs24BitBottomUp) {
    // The file's bytes in memory and the file on disk give the same frame, which the
    // accumulator takes as a camera's.
    const SPicture c = Colours();
    // The source is chosen to differ from the result in every respect checked below: 32 bits, red
    // in the low byte, a 108-byte header and the top row first.
    SBmpParts s = WithMasks(PartsFor(c, 32, RowsMasked(c, 32, kAbgr32, true)), 108, 3, kAbgr32);
    s.height = -c.height;
    const std::vector<uint8_t> file = BmpBytes(s);

    std::vector<uint8_t> frame, fromDisk;
    std::string error;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &frame, &error)) << error;
    ASSERT_TRUE(ReadBmpFile(Write(file), &fromDisk, &error)) << error;
    EXPECT_EQ(frame, fromDisk);
    const BITMAPINFOHEADER h = ReadInfoHeader(frame.data());
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biClrUsed, 0u);
    ASSERT_EQ(frame.size(), 40u + 2 * 12);
    // Rows24 without its last argument stores bottom row first with zeroed padding, so the frame
    // has to match it byte for byte, padding included.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 40, frame.end()), Rows24(c));

    CIntensityBitmap b;
    const CTestFrame f = CTestFrame::FromPacked(frame);
    b.AddFrame(f.Header());
    EXPECT_EQ(b.m_nFrames, 1);
    // An accumulator cell holds the sum of the three channels: 0x84 + 0 + 0xFF = 387 for this
    // pixel.
    EXPECT_EQ(b.SumRows().At(0, 0), 0x84 + 0xFF);  // top left, red 0x84, blue 0xFF
}

TEST_F(BmpRead, RefusalsSayWhy) {
    const SPicture c = Colours();
    const SBmpParts good = PartsFor(c, 24, Rows24(c));
    // Changes a copy of the good parts but leaves the stored pixels as they are. Sizes, table and
    // pixel offset are worked out afterwards by BmpBytes, so just the stated field is wrong.
    auto with = [&](auto change) {
        SBmpParts s = good;
        change(s);
        return BmpBytes(s);
    };
    std::vector<uint8_t> ba = BmpBytes(good);
    ba[1] = 'A';
    std::vector<uint8_t> oneShort = BmpBytes(good);
    oneShort.pop_back();
    // 20 of the 24 stored bytes remain. The reader needs 12 for the first row and 9 for the last,
    // whose padding may be absent, hence "20 of 21 bytes" in the reason.
    oneShort.resize(oneShort.size() - 3);  // the padding goes, and one byte of the last pixel
    SBmpParts rleCut;
    rleCut.width = 4;
    rleCut.height = 2;
    rleCut.bitCount = 8;
    rleCut.compression = 1;
    // The first pair fills the bottom row and 0, 0 ends it. Two pixels of the top row are still
    // due when the bytes run out, with neither a line end nor an end mark to excuse them.
    rleCut.pixels = {4, 1, 0, 0, 2, 1};  // the top row stops after two pixels

    // The reason is a part of the message that must appear. The numbers in it come from the
    // changed header: 0x00F0F000 is two runs of four bits with a gap, and 0x3F000 reaches up to
    // bit 17 of a 16-bit pixel.
    struct Case { const char* name; std::vector<uint8_t> file; const char* reason; } cases[] = {
        {"empty", {}, "the file is empty"},
        {"begins with BA", ba, "does not begin with \"BM\""},
        {"a PNG file", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "PNG file, not a BMP"},
        {"a JPEG file", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "JPEG file, not a BMP"},
        {"ends in the file header", {'B', 'M', 0, 0}, "ends inside its headers"},
        {"JPEG inside", with([](SBmpParts& s) { s.compression = 4; s.bitCount = 0; }), "holds a JPEG image"},
        {"PNG inside", with([](SBmpParts& s) { s.compression = 5; s.bitCount = 0; }), "holds a PNG image"},
        {"unknown compression", with([](SBmpParts& s) { s.compression = 11; }), "compression (type 11)"},
        {"OS/2 Huffman", with([](SBmpParts& s) { s.headerSize = 64; s.compression = 3; s.bitCount = 1; }),
         "Huffman"},
        {"20-byte header", with([](SBmpParts& s) { s.headerSize = 20; }), "header of 20 bytes"},
        {"zero width", with([](SBmpParts& s) { s.width = 0; }), "no pixels (0 x 2)"},
        {"zero height", with([](SBmpParts& s) { s.height = 0; }), "no pixels (3 x 0)"},
        {"negative width", with([](SBmpParts& s) { s.width = -3; }), "width of -3 pixels"},
        {"60000 x 60000", with([](SBmpParts& s) { s.width = s.height = 60000; }), "60000 x 60000 pixels are more"},
        {"2 bits", with([](SBmpParts& s) { s.bitCount = 2; }), "2 bits per pixel"},
        {"64 bits", with([](SBmpParts& s) { s.bitCount = 64; }), "64 bits per pixel"},
        {"RLE8 at 24 bits", with([](SBmpParts& s) { s.compression = 1; }), "RLE8 compression needs 8 bits"},
        {"RLE top-down", with([](SBmpParts& s) { s.compression = 1; s.bitCount = 8; s.height = -2; }),
         "top-down"},
        {"masks at 24 bits", with([](SBmpParts& s) { s.compression = 3; }), "masks need 16 or 32 bits"},
        {"mask in pieces", with([](SBmpParts& s) {
             s.bitCount = 32; s.compression = 3; s.masks[0] = 0x00F0F000; s.masks[2] = 0xFF; }),
         "red mask 0x00F0F000 is not one run"},
        {"mask beyond 16 bits", with([](SBmpParts& s) {
             s.bitCount = 16; s.compression = 3; s.masks[1] = 0x3F000; s.masks[2] = 0x1F; }),
         "green mask 0x0003F000 lies beyond its 16-bit pixels"},
        {"masks all zero", with([](SBmpParts& s) { s.bitCount = 32; s.compression = 3; }), "masks are all zero"},
        {"implausible table", with([](SBmpParts& s) { s.clrUsed = 0xFFFFFFFF; }), "4294967295 entries"},
        {"pixels inside the headers", with([](SBmpParts& s) { s.offBits = 30; }), "begin at byte 30, inside"},
        {"pixel offset past the end", with([](SBmpParts& s) { s.offBits = 5000; }), "before its pixels begin"},
        {"a pixel short", oneShort, "ends before its pixels do (20 of 21 bytes)"},
        {"rows promised, not held", with([](SBmpParts& s) { s.height = 3; }), "ends before its pixels do"},
        {"compressed pixels cut short", BmpBytes(rleCut), "compressed pixels end before"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CIntensityBitmap b;
        // Gives the object one summed frame, so the checks at the end can tell an untouched
        // accumulator from one that was emptied or resized.
        const CTestFrame earlier = UniformFrame(8, 8, 30);
        b.AddFrame(earlier.Header());
        const std::string path = Write(k.file);
        std::string error;
        EXPECT_FALSE(b.LoadBmp(path, &error));
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the prefix and the path.
        EXPECT_EQ(error.rfind("Cannot read the picture '" + path + "': ", 0), 0u) << error;
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
        // Nothing changed.
        EXPECT_FALSE(b.HasBitmap());
        EXPECT_EQ(b.m_nWidth, 8);
        EXPECT_EQ(b.m_nFrames, 1);
    }
}

TEST_F(BmpRead, OnlyRegularFilesAreOpenedAndNothingWaits) {
    // A FIFO without a writer would block an ordinary open for ever, so the load runs in a
    // child that is given five seconds.
    const std::string fifo = m_dir + "/fifo.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int pipeFds[2] = {-1, -1};
    // Made before the fork so that both processes hold it; it carries the child's result back,
    // since the child's memory is a copy.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child only loads and reports. It leaves by _exit, so it neither returns into the test
    // runner nor runs TearDown, which would delete the directory the parent is still using.
    if (child == 0) {
        CIntensityBitmap b;
        std::string error;
        const bool loaded = b.LoadBmp(fifo, &error);
        const std::string report = (loaded ? "loaded" : error);
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    bool exited = false;
    // WNOHANG makes waitpid return 0 at once while the child still runs. 500 rounds of 10 ms give
    // the five seconds.
    for (int i = 0; i < 500 && !exited; ++i) {
        exited = ::waitpid(child, &status, WNOHANG) == child;
        if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child still blocked is killed and then waited for, so that no process outlives the test.
    if (!exited) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    char buf[256] = {};
    // Read after the child has ended: the short report fits into the pipe's buffer. The parent has
    // closed its own writing end, so if the child wrote nothing, read returns 0 instead of
    // waiting.
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf - 1);
    ::close(pipeFds[0]);
    // Checked only now, when the child is gone and the pipe closed, because a failed ASSERT leaves
    // the test at once.
    ASSERT_TRUE(exited) << "loading a FIFO did not return";
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
              "Cannot open '" + fifo + "': it is a FIFO, not a regular file");

    CIntensityBitmap b;
    std::string error;
    // Reading this device would never come to an end, so it has to be refused by its kind before
    // its contents are read.
    EXPECT_FALSE(b.LoadBmp("/dev/zero", &error));
    EXPECT_EQ(error, "Cannot open '/dev/zero': it is a device, not a regular file");
    EXPECT_FALSE(b.LoadBmp(m_dir + "/missing.bmp", &error));
    EXPECT_EQ(error, "Cannot open '" + m_dir + "/missing.bmp': No such file or directory");
    EXPECT_FALSE(b.HasBitmap());
    EXPECT_FALSE(b.HasSums());
}

TEST(BmpDecode, PicturesBeyondTheCallersLimitAreRefused) {
    const SPicture c = Colours();
    const std::vector<uint8_t> file = BmpBytes(PartsFor(c, 24, Rows24(c)));
    // Filled beforehand, so that a refused call that cleared or resized the output would show.
    std::vector<uint8_t> frame = {1, 2, 3};
    std::string error;
    // The last argument is the largest number of pixels accepted, itself included: 3 x 2 = 6 fails
    // at 5 and passes at 6. The message names no file, as the decoder is given only bytes.
    EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &frame, &error, 5));
    EXPECT_EQ(error, "its 3 x 2 pixels are more than this program reads (at most 5)");
    EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2, 3}));  // left as it was
    EXPECT_TRUE(DecodeBmp(file.data(), file.size(), &frame, &error, 6));
}
