// .BMP files, the packed DIB of the picture, colour-table counts and the time stamp text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DibBuilder.h"
#include "ImageContents.h"
#include "TestFrames.h"
#include "imaging/BmpFile.h"
#include "imaging/IntensityBitmap.h"

namespace {

// Blue steps by 7 a column and 17 a row, green and red by other amounts, so a shifted pixel, a
// flipped row or a swapped channel changes the value: Pattern(0, 1) is 0x0B0D11. Larger
// coordinates overflow 24 bits; the mask keeps the top byte 0, as the 0x00RRGGBB words it is
// compared with need.
uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(x * 0x030507 + y * 0x0B0D11) & 0xFFFFFF; }

// Gives each test a directory of its own, made in SetUp and removed with all its contents in
// TearDown, so tests running side by side cannot meet each other's files.
class BmpFile : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string;
        // afterwards it holds the name of the directory made.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zonalyze-bmp-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing, so a failed
        // clean-up does not turn into a failed test.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Returns the full path, so that a call can stand directly as the argument of LoadBmp.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }

    std::string m_dir;
};

}  // namespace

TEST_F(BmpFile, SaveThenLoadGivesThePictureBack) {
    const CTestFrame f(160, 120, 24, Pattern);
    CIntensityBitmap shown;
    ASSERT_TRUE(shown.SetFromDib(f.Header()));
    std::string error;
    ASSERT_TRUE(shown.SaveBmp(Path("snap.bmp"), &error)) << error;

    const std::vector<uint8_t> file = ReadBytes(Path("snap.bmp"));
    // 14 bytes of file header and 40 of information header, then 4 bytes a pixel. Rows of 32-bit
    // pixels need no padding, so the size is exactly 54 + 76800 = 76854.
    ASSERT_EQ(file.size(), 54u + 160 * 120 * 4);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The file header's fields by offset: the file size at 2, two reserved words at 6 and 8, and
    // at 10 the place where the pixels begin.
    EXPECT_EQ(GetLE32(&file[2]), file.size());
    EXPECT_EQ(GetLE16(&file[6]), 0);
    EXPECT_EQ(GetLE16(&file[8]), 0);
    EXPECT_EQ(GetLE32(&file[10]), 54u);
    // Behind the file header lies exactly the packed DIB that GetDib gives (the clipboard's).
    const std::vector<uint8_t> dib = shown.GetDib();
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));

    // The way back goes into a second object, because LoadBmp refuses one that already holds a
    // picture.
    CIntensityBitmap loaded;
    ASSERT_TRUE(loaded.LoadBmp(Path("snap.bmp")));
    EXPECT_EQ(loaded.GetSize(), (CSize{160, 120}));
    EXPECT_EQ(PictureOf(shown), PictureOf(loaded));
    // 32 bits: an empty accumulator of the picture's size.
    ASSERT_TRUE(loaded.HasSums());
    EXPECT_EQ(loaded.m_nWidth, 160);
    EXPECT_EQ(loaded.m_nHeight, 120);
    // Loading sizes the accumulator but does not count the picture as a frame added to it.
    EXPECT_EQ(loaded.m_nFrames, 0);
}

TEST_F(BmpFile, GetDibIsA32BitBottomUpDib) {
    CIntensityBitmap b;
    // Without a picture the result is an empty vector, not a header with zero sizes.
    EXPECT_TRUE(b.GetDib().empty());
    const CTestFrame f(3, 2, 24, Pattern);
    ASSERT_TRUE(b.SetFromDib(f.Header()));
    const std::vector<uint8_t> dib = b.GetDib();
    ASSERT_EQ(dib.size(), 40u + 3 * 2 * 4);
    const BITMAPINFOHEADER h = ReadInfoHeader(dib.data());
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biCompression, BI_RGB);
    // The size of the pixels is filled in, 2 rows of 12 bytes, although the format lets
    // uncompressed pictures leave it 0.
    EXPECT_EQ(h.biSizeImage, 24u);
    EXPECT_EQ(h.biClrUsed, 0u);
    // The first stored row is the bottom of the picture: blue, green, red, 0.
    const uint32_t bottomLeft = Pattern(0, 1);
    EXPECT_EQ(dib[40], bottomLeft & 0xFF);
    EXPECT_EQ(dib[41], (bottomLeft >> 8) & 0xFF);
    EXPECT_EQ(dib[42], (bottomLeft >> 16) & 0xFF);
    EXPECT_EQ(dib[43], 0);
    // And it is a frame the picture and the accumulator take back unchanged.
    const CTestFrame back = CTestFrame::FromPacked(dib);
    CIntensityBitmap again;
    ASSERT_TRUE(again.SetFromDib(back.Header()));
    EXPECT_EQ(PictureOf(b), PictureOf(again));
}

TEST_F(BmpFile, Loads24BitFileWithFreshAccumulator) {
    const CTestFrame f(100, 50, 24, Pattern);
    const std::string path = Write("rgb.bmp", BmpFileBytes(FrameBytes(f)));
    CIntensityBitmap b;
    const CTestFrame earlier = UniformFrame(8, 8, 30);
    // One 8 x 8 frame is summed first, so the checks after the load show that this accumulator was
    // replaced: the width goes from 8 to 100 and the frame count from 1 back to 0.
    b.AddFrame(earlier.Header());
    ASSERT_TRUE(b.LoadBmp(path));
    EXPECT_EQ(b.GetSize(), (CSize{100, 50}));
    EXPECT_EQ(b.m_nWidth, 100);
    EXPECT_EQ(b.m_nHeight, 50);
    EXPECT_EQ(b.m_nFrames, 0);
    // The far corner lies well outside the earlier 8 x 8 sums, so this holds only if the new ones
    // have the picture's size and start at zero.
    EXPECT_EQ(b.SumRows().At(99, 49), 0);
    EXPECT_EQ(b.PictureRows().At(0, 0), Pattern(0, 0));
    EXPECT_EQ(b.PictureRows().At(99, 49), Pattern(99, 49));

    // Loading never replaces a picture, not even by a good file.
    EXPECT_FALSE(b.LoadBmp(path));
}

TEST_F(BmpFile, IndexedFileIsReadAsATrueColourPicture) {
    // 8 bits with the table implied (biClrUsed 0): 256 entries, then the pixels.
    std::vector<uint32_t> table(256, 0);
    // Only entry 9 has a colour. A green pixel therefore proves that the index went through the
    // table, and index 0 gives black.
    table[9] = 0x00FF00;
    // The rows are listed as stored, bottom first: {9, 0} puts green at the bottom left, {0, 9} at
    // the top right.
    const std::vector<uint8_t> dib = PackDib(MakeHeader(2, 2, 8), table, {{9, 0}, {0, 9}});
    // The pixels begin behind 14 + 40 header bytes and 256 table entries of 4 bytes, at 1078.
    const std::string path = Write("grey.bmp", BmpFileBytes(dib, 54 + 1024));
    CIntensityBitmap b;
    const CTestFrame earlier = UniformFrame(8, 8, 30);
    b.AddFrame(earlier.Header());
    ASSERT_TRUE(b.LoadBmp(path));
    EXPECT_EQ(b.GetSize(), (CSize{2, 2}));
    EXPECT_EQ(b.PictureRows().At(1, 0), 0x00FF00u);  // top right: stored row 1, pixel 1
    EXPECT_EQ(b.PictureRows().At(0, 1), 0x00FF00u);  // bottom left
    EXPECT_EQ(b.PictureRows().At(0, 0), 0u);
    // It is handed on as a 24-bit frame like any other, so it gets an accumulator of its size.
    EXPECT_EQ(b.m_nWidth, 2);
    EXPECT_EQ(b.m_nHeight, 2);
    EXPECT_EQ(b.m_nFrames, 0);
}

TEST_F(BmpFile, RefusesBadFilesAndKeepsEverything) {
    const CTestFrame good(12, 10, 24, Pattern);
    const std::vector<uint8_t> goodFile = BmpFileBytes(FrameBytes(good));
    // Each call changes the header of a fresh copy of the good file, so one case never carries
    // over into the next. The header is copied out and back because offset 14 is not aligned for
    // its 4-byte fields.
    auto withHeader = [&](auto change) {
        std::vector<uint8_t> bytes = goodFile;
        BITMAPINFOHEADER h = ReadInfoHeader(&bytes[14]);
        change(h);
        std::memcpy(&bytes[14], &h, sizeof h);
        return bytes;
    };
    std::vector<uint8_t> ba = goodFile;
    ba[1] = 'A';
    const std::vector<uint8_t> tenBytes(goodFile.begin(), goodFile.begin() + 10);
    const std::vector<uint8_t> fileHeaderOnly(goodFile.begin(), goodFile.begin() + 14);
    const std::vector<uint8_t> shortInfo(goodFile.begin(), goodFile.begin() + 14 + 39);
    // 12 pixels of 3 bytes make 36, already a multiple of 4. There is no padding, so the missing
    // byte belongs to the last pixel.
    const std::vector<uint8_t> oneByteShort(goodFile.begin(), goodFile.end() - 1);

    // The cases cut the file at each stage of reading or make its header promise what the bytes
    // cannot hold: a height of 11 needs 396 pixel bytes where 360 follow.
    struct Case { const char* name; std::vector<uint8_t> bytes; } cases[] = {
        {"begins with BA", ba},
        {"10 bytes", tenBytes},
        {"file header only", fileHeaderOnly},
        {"information header cut short", shortInfo},
        {"last row one byte short", oneByteShort},
        {"promises more rows than it holds", withHeader([](BITMAPINFOHEADER& h) { h.biHeight = 11; })},
        {"promises 60000 x 60000", withHeader([](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 60000; })},
        {"width x height overflows", withHeader([](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = INT_MAX; })},
        {"colour table beyond the file", withHeader([](BITMAPINFOHEADER& h) { h.biClrUsed = 0xFFFFFFFF; })},
        {"header size beyond the file", withHeader([](BITMAPINFOHEADER& h) { h.biSize = 0xFFFFFFF0; })},
        {"header size 0", withHeader([](BITMAPINFOHEADER& h) { h.biSize = 0; })},
        {"compressed", withHeader([](BITMAPINFOHEADER& h) { h.biCompression = 1; })},
        {"zero width", withHeader([](BITMAPINFOHEADER& h) { h.biWidth = 0; })},
        {"2 bits per pixel", withHeader([](BITMAPINFOHEADER& h) { h.biBitCount = 2; })},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIntensityBitmap b;
        // State that a refused load has to leave alone: one frame of 8 x 8 pixels whose three
        // channels of 30 add up to 90.
        const CTestFrame earlier = UniformFrame(8, 8, 30);
        b.AddFrame(earlier.Header());
        EXPECT_FALSE(b.LoadBmp(Write("bad.bmp", c.bytes)));
        EXPECT_FALSE(b.HasBitmap());
        EXPECT_EQ(b.m_nWidth, 8);
        EXPECT_EQ(b.m_nFrames, 1);
        EXPECT_EQ(b.SumRows().At(0, 0), 90);
    }

    CIntensityBitmap b;
    EXPECT_FALSE(b.LoadBmp(Path("missing.bmp")));
    EXPECT_FALSE(b.LoadBmp(m_dir));  // a directory
    EXPECT_FALSE(b.HasBitmap());
    // The unchanged file loads, so the refusals above come from the changes made to it. It also
    // shows that failed loads do not keep an object from loading later.
    EXPECT_TRUE(b.LoadBmp(Write("good.bmp", goodFile)));
}

// The largest picture read is what the analysis can take in reasonable memory: 8192 x 8192
// (about 11 bytes a pixel while it is averaged and scanned); one row more is refused before
// anything is allocated for it, with the limit named.
TEST_F(BmpFile, PicturesBeyond8192By8192AreRefusedByTheirHeader) {
    const CTestFrame good(12, 10, 24, Pattern);
    const std::vector<uint8_t> goodFile = BmpFileBytes(FrameBytes(good));
    // Writes just the 54 header bytes, so a file can claim a huge picture without the test having
    // to store one.
    auto headerOnly = [&](int w, int h) {
        std::vector<uint8_t> bytes(goodFile.begin(), goodFile.begin() + 14 + 40);
        BITMAPINFOHEADER info = ReadInfoHeader(&bytes[14]);
        info.biWidth = w;
        info.biHeight = h;
        std::memcpy(&bytes[14], &info, sizeof info);
        return Write("big.bmp", bytes);
    };
    std::vector<uint8_t> frame;
    std::string error;
    EXPECT_FALSE(ReadBmpFile(headerOnly(8192, 8193), &frame, &error));
    EXPECT_NE(error.find("its 8192 x 8193 pixels are more than this program reads (at most 67108864)"),
              std::string::npos)
        << error;
    // The limit goes by the height without its sign: 8192 x 8192 is exactly 67108864 pixels and
    // passes. The load then fails for another reason, since no pixels follow the header.
    EXPECT_FALSE(ReadBmpFile(headerOnly(8192, -8192), &frame, &error));
    EXPECT_EQ(error.find("more than this program reads"), std::string::npos) << error;
    EXPECT_NE(error.find("big.bmp"), std::string::npos) << error;
}

TEST_F(BmpFile, SaveFailuresSayWhy) {
    CIntensityBitmap b;
    std::string error;
    EXPECT_FALSE(b.SaveBmp(Path("none.bmp"), &error));
    EXPECT_FALSE(error.empty());
    // A save without a picture must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("none.bmp")));

    ASSERT_TRUE(b.SetFromDib(UniformFrame(4, 4, 0).Header()));
    // Cleared so that the text compared next can only come from the second save.
    error.clear();
    EXPECT_FALSE(b.SaveBmp(Path("no/such/dir.bmp"), &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(b.SaveBmp(m_dir, nullptr));  // a directory; no error text wanted
}

TEST(ColorTableEntries, UsedCountOrImpliedTable) {
    // A count other than 0 is taken as it stands, even at 24 bits. With 0, depths up to 8 imply a
    // full table, 2 to the power of the depth (4 bits give 16), and greater depths imply none.
    struct Case { int bits; uint32_t used; int entries; } cases[] = {
        {8, 12, 12}, {24, 12, 12}, {1, 0, 2}, {4, 0, 16}, {8, 0, 256},
        {16, 0, 0}, {24, 0, 0}, {32, 0, 0},
    };
    for (const Case& c : cases) {
        const BITMAPINFOHEADER h = MakeHeader(1, 1, c.bits, c.used);
        EXPECT_EQ(ColorTableEntries(&h), c.entries) << c.bits << " bits, " << c.used << " used";
    }
    EXPECT_EQ(ColorTableEntries(nullptr), 0);
}

TEST(TimeStampText, LocalTimeAndDate) {
    const char* old = std::getenv("TZ");
    // The text is copied because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read the changed TZ. The checks use EXPECT, which carries on after
    // a failure, so the old zone is put back in any case.
    tzset();
    EXPECT_EQ(TimeStampText(985701909), "REC 14:05:09 03/27/01");
    EXPECT_EQ(TimeStampText(946684798), "REC 23:59:58 12/31/99");
    // POSIX zone texts count hours west of UTC, hence the minus for a zone to the east. The same
    // instant, two seconds before midnight in UTC, now falls on the next day and the year reads
    // 00.
    setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
    tzset();
    EXPECT_EQ(TimeStampText(946684798), "REC 00:59:58 01/01/00");
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // A TZ that was not set before is removed again rather than left set to an empty text, as
        // the two are different states for later tests.
        unsetenv("TZ");
    }
    tzset();
}
