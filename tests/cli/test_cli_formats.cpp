// zonalyze-cli export, compare and the reduction of other programs' files: what a user runs to
// take a knife-edge test to the interferogram program and back, and to Foucault2.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cli/CliTestSupport.h"
#include "formats/FringeZernike.h"
#include "formats/NpzBuilder.h"
#include "formats/WftFile.h"
#include "formats/ZernikeCsv.h"
#include "reduce/PublishedData.h"
#include "reduce/TesterGeometry.h"

namespace {

// The stream is closed when the function returns, so a RunCli that follows finds the whole text in
// the file. Binary mode keeps each '\n' a single byte, and an existing file of that name is
// replaced.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Writes by byte count, not up to a terminator, since an archive's bytes include zeros.
void WriteBytesTo(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One table takes two ways, reduced directly and exported in four formats, and what is read back
// from the exports must agree with the direct reduction.
TEST(CliFormats, ExportsReadBackAndReduceAsTheReadingsDo) {
    CScratchDir dir;
    WriteFile(dir.File("published.txt"), kPublishedTable);
    const CliResult reduced = RunCli(dir, {"reduce", "--table", "published.txt", "--zone-radius", "mean"});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    // The zone radius is stated as in the reduce above and the compare below. With another choice
    // in one of them the runs would not start from the same zones, and the figures could differ
    // without any fault in the export.
    const CliResult r = RunCli(dir, {"export", "--table", "published.txt", "--zone-radius", "mean",
                                     "--to-wft", "m.wft", "--to-zerns", "Zerns.csv", "--to-csv", "m.csv",
                                     "--to-foucault2", "m.foucault2", "--grid", "128"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wft m.wft grid 128\n"), std::string::npos) << r.out;
    const SReduceOutput out = ParseReduceOutput(r.out);
    EXPECT_LE(out.Number("zernike-fit-rms"), 0.001);

    SWavefrontMap map;
    std::string error;
    ASSERT_TRUE(ReadWftFile(dir.File("m.wft"), &map, &error)) << error;
    EXPECT_EQ(map.nCols, 128);
    EXPECT_EQ(map.dDiameter, 200);
    std::vector<SZernikeRow> rows;
    ASSERT_TRUE(ParseZernikeCsv(ReadText(dir.File("Zerns.csv")), &rows, &error)) << error;
    // This has to stop the test when it fails, because rows[0] is read next and an empty vector
    // has no such element.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strName, "published.txt");
    EXPECT_EQ(rows[0].coefficients.size(), 49u);
    // The first 12 characters are the heading "Radius [mm]" and its comma, so this checks the
    // separator as well.
    EXPECT_EQ(ReadText(dir.File("m.csv")).substr(0, 12), "Radius [mm],");

    // The Foucault2 file reduces to the same figures; so does the wavefront, compared.
    const CliResult again = RunCli(dir, {"reduce", "--foucault2", "m.foucault2"});
    ASSERT_EQ(again.status, 0) << again.err;
    const SReduceOutput a = ParseReduceOutput(again.out), b = ParseReduceOutput(reduced.out);
    // Both figures are parsed from printed output, so exact equality asks for the same printed
    // digits. The wavefront below has been through a sampled grid and gets a tolerance instead.
    EXPECT_EQ(a.Number("rms"), b.Number("rms"));
    EXPECT_EQ(a.Number("conic"), b.Number("conic"));
    const CliResult compared = RunCli(dir, {"compare", "--wavefront", "m.wft", "--table", "published.txt",
                                            "--zone-radius", "mean"});
    ASSERT_EQ(compared.status, 0) << compared.err;
    EXPECT_NE(compared.out.find("format wft lambda 550.0 diameter 200.00 nulled yes"), std::string::npos);
    EXPECT_LT(ParseReduceOutput(compared.out).Number("rms-difference"), 0.001);
}

// A numpy wavefront of the interferometer, 0.03 wave of spherical worse than the paraboloid
// the knife edge read: the difference is that term's RMS, 0.03 / sqrt(5).
TEST(CliFormats, ComparesANumpyWavefrontWithTheStatedRmsDifference) {
    CScratchDir dir;
    // Each reading is 2400 + h*h/4800, the paraboloid's h*h/(2R) for R = 2400: at 70 mm, 4900/4800
    // gives 1.020833. The knife edge therefore sees no error of its own.
    WriteFile(dir.File("parabola.txt"),
              "diameter 150\nroc 2400\ncolumns radius reading\n"
              "10 2400.020833\n25 2400.130208\n40 2400.333333\n55 2400.630208\n70 2401.020833\n");
    const int n = 96;
    // Points outside the mirror stay NaN; only those within the unit circle are filled below.
    std::vector<double> wf(static_cast<size_t>(n) * n, NAN);
    // The centre is 47.5, between two pixels, and the radius 46 pixels. The disc runs from 1.5 to
    // 93.5, which leaves two columns and two rows of NaN at each edge.
    const double c = (n - 1) / 2.0, rpx = n / 2.0 - 2;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const double x = (col - c) / rpx, y = (row - c) / rpx, rho = std::hypot(x, y);
            // The 0.2 * x is a tilt that the comparison has to remove: its RMS over the disc is
            // about 0.1 wave and would swamp the 0.0134 expected. The spherical term does not
            // depend on the angle, so 0 is passed for it.
            if (rho <= 1) wf[static_cast<size_t>(row) * n + col] = 0.2 * x + 0.03 * FringeZernike(8, rho, 0);
        }
    // Diameter, radius of curvature and conic repeat the mirror of parabola.txt, so the two sides
    // differ by the added term alone.
    WriteBytesTo(dir.File("w.npz"), Zip({{"wf.npy", Npy({96, 96}, wf)},
                                         {"ref_wvl.npy", Scalar(550)},
                                         {"dia.npy", Scalar(150)},
                                         {"roc.npy", Scalar(2400)},
                                         {"null.npy", Scalar(1)},
                                         {"conic.npy", Scalar(-1)}},
                                        true));
    const CliResult r = RunCli(dir, {"compare", "--wavefront", "w.npz", "--table", "parabola.txt", "--profile"});
    ASSERT_EQ(r.status, 0) << r.err;
    const SReduceOutput out = ParseReduceOutput(r.out);
    EXPECT_NEAR(out.Number("rms-difference"), 0.03 / std::sqrt(5.0), 0.001);
    // The table is a perfect paraboloid, so the wavefront's own RMS equals the difference.
    EXPECT_NEAR(out.Number("theirs-rms"), 0.03 / std::sqrt(5.0), 0.001);
    // Spherical aberration is the same all round, so almost nothing asymmetric may remain once the
    // tilt is gone.
    EXPECT_LT(out.Number("asymmetric-rms"), 0.002);
    EXPECT_NE(r.out.find("\npoint radius "), std::string::npos);
}

// A test whose outer zone has no null: its surface beyond the last zone with one is not
// measured, and a .wft or Zerns.csv cannot say so. Neither is written, nor compared, until
// --accept-partial; the zone CSV, which carries every zone's flags, is. Whatever was done, the
// exit status is reduce's 3: zones were left out.
TEST(CliFormats, APartialTestLeavesAsAWavefrontOnlyWhenAccepted) {
    CScratchDir dir;
    // partial starts as a copy of the header, and the loop gives both tables the same first five
    // zones.
    std::string whole = "diameter 150\nroc 2400\ncolumns radius reading\n", partial = whole;
    for (int k = 1; k <= 6; ++k) {
        const double h = 12.0 * k;
        const std::string line = std::to_string(h) + " " + std::to_string(2400 + h * h / 4800) + "\n";
        whole += line;
        // Only k = 6, the zone at 72 mm, loses its reading. Zones are counted from 0, hence "zone
        // 5" in the messages below.
        partial += k < 6 ? line : std::to_string(h) + " none\n";
    }
    WriteFile(dir.File("whole.txt"), whole);
    WriteFile(dir.File("partial.txt"), partial);
    ASSERT_EQ(RunCli(dir, {"export", "--table", "whole.txt", "--to-wft", "whole.wft"}).status, 0);

    // The CSV alone would be allowed, as the next run shows, but one refused output holds back the
    // others of the command. The files must be checked before the later runs, which write the same
    // names.
    CliResult r = RunCli(dir, {"export", "--table", "partial.txt", "--to-wft", "p.wft", "--to-csv", "p.csv"});
    // Status 3 comes back from refused and accepted runs alike, so only the message and the files
    // tell them apart.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("zone 5 has no null"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--accept-partial"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadText(dir.File("p.wft")).empty());
    EXPECT_TRUE(ReadText(dir.File("p.csv")).empty());  // nothing written
    r = RunCli(dir, {"export", "--table", "partial.txt", "--to-csv", "p.csv"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(ReadText(dir.File("p.csv")).find("no-null"), std::string::npos);
    r = RunCli(dir, {"export", "--table", "partial.txt", "--to-wft", "p.wft", "--accept-partial"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_FALSE(ReadText(dir.File("p.wft")).empty());
    // A Foucault2 measure leaves the zone out and cannot mark it: read back it would be a
    // complete test with a Pass. So it goes only accepted too, and nothing else is written.
    r = RunCli(dir, {"export", "--table", "partial.txt", "--to-foucault2", "p.f2", "--to-csv", "q.csv"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("zone 5 has no null"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadText(dir.File("p.f2")).empty());
    // A name of its own is needed here, since p.csv exists by now.
    EXPECT_TRUE(ReadText(dir.File("q.csv")).empty());
    r = RunCli(dir, {"export", "--table", "partial.txt", "--to-foucault2", "p.f2", "--accept-partial"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_FALSE(ReadText(dir.File("p.f2")).empty());

    r = RunCli(dir, {"compare", "--wavefront", "whole.wft", "--table", "partial.txt"});
    EXPECT_EQ(r.status, 3);
    // A refused comparison prints no figures at all, so a script cannot pick up a partial one.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("zone 5 has no null"), std::string::npos) << r.err;
    r = RunCli(dir, {"compare", "--wavefront", "whole.wft", "--table", "partial.txt", "--accept-partial"});
    EXPECT_EQ(r.status, 3) << r.err;
    // whole.wft was made from the same readings, so over the zones measured the two agree.
    EXPECT_LT(ParseReduceOutput(r.out).Number("rms-difference"), 0.001) << r.out;
}

TEST(CliFormats, DamagedFilesAndMissingOutputsAreRefusedWithOneLine) {
    CScratchDir dir;
    WriteFile(dir.File("published.txt"), kPublishedTable);
    // The fourth line has no '=', and the message must give that line's number.
    WriteFile(dir.File("bad.foucault2"), "Diameter=200\nFocal=1200\nHx=50 70.7 86.6 100\nnot a key\n");
    WriteBytesTo(dir.File("bad.npz"), std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0});
    // zones.csv is never created: those two cases must be refused for their options, not for the
    // absent file.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"reduce", "--foucault2", "bad.foucault2"}, "'bad.foucault2' line 4: 'not a key' is no 'key=value' line"},
        {{"compare", "--wavefront", "bad.npz", "--table", "published.txt"}, "Cannot read the wavefront 'bad.npz': it is too short for a ZIP archive"},
        {{"compare", "--table", "published.txt"}, "no wavefront: give --wavefront FILE"},
        {{"export", "--table", "published.txt"}, "no output"},
        {{"reduce", "--foucault2", "bad.foucault2", "--table", "published.txt"}, "not both"},
        {{"reduce", "--analyser", "zones.csv"}, "FILE@MM"},
        {{"reduce", "--analyser", "zones.csv@0.5"}, "--analyser needs the mirror's --diameter and --roc"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Exactly one newline means the reason stands alone, with no usage text or second message
        // after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
