// Wavefronts of an interferometer read in (.wft and numpy .npz), reduced to their profile and
// held against a knife-edge reduction of the same mirror.
#include <gtest/gtest.h>

#include <cmath>

#include "FormatsTestSupport.h"
#include "NpzBuilder.h"
#include "formats/FringeZernike.h"
#include "formats/NpzWavefront.h"
#include "formats/WavefrontCompare.h"
#include "formats/WftFile.h"
#include "reduce/TesterGeometry.h"

namespace {

constexpr double kD = 200, kR = 2400, kLambdaNm = 632.8;

// What an interferometer at the centre of curvature shows of a perfect paraboloid, with piston,
// tilt and defocus of its own alignment, and `extraZ8` waves of spherical on top; nulled:
// without the paraboloid's own departure from the sphere.
SWavefrontMap InterferometerMap(bool nulled, double extraZ8, int n = 200) {
    SWavefrontMap m;
    m.nCols = m.nRows = n;
    m.waves.assign(static_cast<size_t>(n) * n, 0.0);
    m.dCenterX = m.dCenterY = (n - 1) / 2.0;
    m.dRadiusPx = n / 2.0 - 3;
    m.dDiameter = kD;
    m.dRoc = kR;
    m.dLambdaNm = kLambdaNm;
    m.bNulled = nulled;
    const double lambda = kLambdaNm * 1e-6, H = kD / 2;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            if (!m.InPupil(col, row)) continue;
            const double x = m.PupilX(col), y = m.PupilY(row), rho = std::hypot(x, y);
            double w = 0.3 + 1.5 * x - 0.7 * y + 2.0 * FringeZernike(3, rho, 0.0) +
                       extraZ8 * FringeZernike(8, rho, 0.0);
            if (!nulled) w += 2 * (ConicSag(rho * H, kR, -1) - ConicSag(rho * H, kR, 0)) / lambda;
            m.At(col, row) = w;
        }
    return m;
}

SWavefrontComparison Compare(const SWavefrontMap& map, const SReductionResult& ours) {
    SRadialProfile profile;
    std::string error;
    EXPECT_TRUE(RadialProfileOfMap(map, -1.0, 64, &profile, &error)) << error;
    SWavefrontComparison c;
    EXPECT_TRUE(CompareWithReduction(ours, kD, 550, profile, &c, &error)) << error;
    return c;
}

// The knife edge's paraboloid against the interferometer's: the same mirror gives no
// difference; 0.05 wave of spherical more on the interferometer's side gives its RMS,
// 0.05 / sqrt(5) waves at the interferometer's wavelength, in ours.
TEST(WavefrontImport, WftOfAKnownSurfaceComparesWithTheStatedRmsDifference) {
    SReductionInput in;
    const SReductionResult ours = ExactReduction(Shape(kD, kR, -1), -1, 0, &in);
    ASSERT_TRUE(ours.bOk) << ours.strError;
    for (const bool nulled : {false, true}) {
        SCOPED_TRACE(nulled ? "nulled file" : "file against the sphere");
        SWavefrontMap read;
        std::string error;
        ASSERT_TRUE(ParseWft(FormatWft(InterferometerMap(nulled, 0.0)), &read, &error)) << error;
        EXPECT_EQ(read.bNulled, nulled);
        const SWavefrontComparison same = Compare(read, ours);
        EXPECT_LT(same.dRmsDifferenceWaves, 0.002);
        EXPECT_LT(same.dAsymmetricRmsWaves, 0.002);

        ASSERT_TRUE(ParseWft(FormatWft(InterferometerMap(nulled, 0.05)), &read, &error)) << error;
        const SWavefrontComparison more = Compare(read, ours);
        const double expected = 0.05 / std::sqrt(5.0) * kLambdaNm / 550;
        EXPECT_NEAR(more.dRmsDifferenceWaves, expected, 0.03 * expected);
        EXPECT_NEAR(more.dTheirsRmsWaves, expected, 0.03 * expected);
        EXPECT_NEAR(more.dOursRmsWaves, 0.0, 0.002);
        EXPECT_FALSE(more.points.empty());
    }
}

// Our own wavefront read back and held against the reduction it came from: the same surface,
// so nothing differs but the rings' sampling. A sphere against a paraboloid is steepest at
// the rim and at the obstruction, where the outermost and innermost pixels lie up to half a
// ring beyond the rings' mean radii: the P-V of the difference must stay small there too.
TEST(WavefrontImport, OurOwnWavefrontComparesWithItselfAcrossTheWholeAnnulus) {
    for (const double obstruction : {0.0, 20.0}) {
        SCOPED_TRACE(obstruction);
        SReductionInput in;
        const SReductionResult ours = ExactReduction(Shape(150, 2400, 0), -1, obstruction, &in);
        ASSERT_TRUE(ours.bOk) << ours.strError;
        SWavefrontMap map, read;
        std::string error;
        ASSERT_TRUE(WavefrontFromReduction(in, ours, SWavefrontSettings{}, &map, &error)) << error;
        ASSERT_TRUE(ParseWft(FormatWft(map), &read, &error)) << error;
        SRadialProfile profile;
        ASSERT_TRUE(RadialProfileOfMap(read, -1.0, 64, &profile, &error)) << error;
        SWavefrontComparison c;
        ASSERT_TRUE(CompareWithReduction(ours, 150, 550, profile, &c, &error)) << error;
        EXPECT_GT(c.dOursRmsWaves, 0.07);  // a quarter wave P-V: a surface worth comparing
        EXPECT_LT(c.dRmsDifferenceWaves, 0.0003);
        EXPECT_LT(c.dPvDifferenceWaves, 0.002);
        EXPECT_LT(c.dAsymmetricRmsWaves, 0.0003);

        // With its outer zones missing, the reduction's rim is no measurement to compare.
        SReductionInput partial = in;
        partial.zones[39].bHasNull = false;
        EXPECT_FALSE(CompareWithReduction(ReduceZones(partial), 150, 550, profile, &c, &error));
        EXPECT_NE(error.find("zone 39 has no null"), std::string::npos) << error;
        partial.bAcceptPartial = true;
        EXPECT_TRUE(CompareWithReduction(ReduceZones(partial), 150, 550, profile, &c, &error)) << error;
    }
}

// An interferometer's map of the paraboloid nulled against an ellipse K -0.5: told which conic,
// the comparison moves it to the paraboloid and finds no difference; untold, it finds the two
// conics' difference.
TEST(WavefrontImport, MapNulledAgainstAnotherConicIsMovedToTheTarget) {
    SReductionInput in;
    const SReductionResult ours = ExactReduction(Shape(kD, kR, -1), -1, 0, &in);
    SWavefrontMap map = InterferometerMap(true, 0.0);
    const double lambda = kLambdaNm * 1e-6, H = kD / 2;
    for (int row = 0; row < map.nRows; ++row)
        for (int col = 0; col < map.nCols; ++col)
            if (map.InPupil(col, row)) {
                const double h = std::hypot(map.PupilX(col), map.PupilY(row)) * H;
                map.At(col, row) += 2 * (ConicSag(h, kR, -1) - ConicSag(h, kR, -0.5)) / lambda;
            }
    std::string error;
    SRadialProfile told, untold;
    ASSERT_TRUE(RadialProfileOfMap(map, -1, 64, &told, &error, -0.5)) << error;
    ASSERT_TRUE(RadialProfileOfMap(map, -1, 64, &untold, &error)) << error;
    SWavefrontComparison a, b;
    ASSERT_TRUE(CompareWithReduction(ours, kD, 550, told, &a, &error)) << error;
    ASSERT_TRUE(CompareWithReduction(ours, kD, 550, untold, &b, &error)) << error;
    EXPECT_LT(a.dRmsDifferenceWaves, 0.002);
    EXPECT_GT(b.dRmsDifferenceWaves, 0.02);
}

TEST(WavefrontImport, NullLineInEitherSpellingOfTheProgram) {
    const std::string body = FormatWft(InterferometerMap(false, 0.0, 32));
    for (const char* line : {"Do Not use null\n", "Do Not use null1\n", "Do Not use null1\r\n"}) {
        SWavefrontMap m;
        std::string error;
        ASSERT_TRUE(ParseWft(body + line, &m, &error)) << error;
        EXPECT_TRUE(m.bNulled) << line;
    }
    // CR LF line ends, as the program writes them on Windows, and extra settings lines.
    std::string crlf;
    for (char c : body + "ellipse_size 3\n") crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    SWavefrontMap m;
    std::string error;
    ASSERT_TRUE(ParseWft(crlf, &m, &error)) << error;
    EXPECT_FALSE(m.bNulled);
    EXPECT_EQ(m.nCols, 32);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(WavefrontImport, DamagedWftFilesAreRefusedNamingTheLine) {
    const std::string good = FormatWft(InterferometerMap(true, 0.0, 16));
    std::string noDiam = good;
    noDiam.erase(noDiam.find("DIAM"), noDiam.find('\n', noDiam.find("DIAM")) - noDiam.find("DIAM") + 1);
    std::string badValue = good;
    badValue.replace(badValue.find('\n', 10) + 1, 1, "x");
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"empty", "", "line 1: the number of columns is missing"},
        {"absurd size", "100000\n3\n", "line 1: the number of columns must be"},
        {"too short for its grid", good.substr(0, 200), "line 2: the file is too short for 16 x 16 values"},
        {"a value missing", "16\n16\n" + Repeat("1 ", 255) + std::string(10, ' '), "the file ends after 255 of 256 values"},
        {"a value that is no number", badValue, "is not a number of waves"},
        {"no diameter", noDiam, "DIAM"},
        {"more values", "16\n16\n" + Repeat("1\n", 257) + "DIAM 150\nLambda 550\n", "line 259: more values than 16 x 16"},
        {"an outline off the grid", good + "outside ellipse 7.5 7.5 40 40\n", "outline does not lie on the grid"},
        {"an elliptical flat", good + "ellipse_vertical_axis 20\n", "elliptical"},
    };
    for (const auto& c : cases) {
        SWavefrontMap m;
        m.nCols = 99;
        std::string error;
        EXPECT_FALSE(ParseWft(c.text, &m, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(m.nCols, 99) << c.name;  // nothing changed
    }
}

std::vector<SMember> NpzMembers(const SWavefrontMap& m, bool f4, bool bigEndian, bool fortran) {
    std::vector<double> wf = m.waves;
    for (size_t i = 0; i < wf.size(); ++i)
        if (wf[i] == 0.0) wf[i] = NAN;
    return {{"wf.npy", Npy({static_cast<size_t>(m.nRows), static_cast<size_t>(m.nCols)}, wf, f4, bigEndian, fortran)},
            {"ref_wvl.npy", Scalar(m.dLambdaNm)},
            {"dia.npy", Scalar(m.dDiameter)},
            {"roc.npy", Scalar(m.dRoc)},
            {"obsc.npy", Scalar(0)},
            {"null.npy", Npy({}, {m.bNulled ? 1.0 : 0.0}, false, false, false, "|b1")},
            {"conic.npy", Scalar(-1)}};
}

// The same interferometer map saved every way numpy may: stored or deflated, doubles or floats,
// either byte order, C or Fortran order: each reads to the same wavefront.
TEST(WavefrontImport, NpzInEveryLayoutReadsTheSameWavefront) {
    SReductionInput in;
    const SReductionResult ours = ExactReduction(Shape(kD, kR, -1), -1, 0, &in);
    const SWavefrontMap map = InterferometerMap(false, 0.05, 64);
    const struct {
        bool deflate, f4, big, fortran;
    } layouts[] = {{false, false, false, false}, {true, false, false, false}, {true, true, true, false},
                   {false, false, true, true},   {true, true, false, true}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << "deflate " << l.deflate << " f4 " << l.f4 << " big " << l.big
                                        << " fortran " << l.fortran);
        const std::vector<uint8_t> bytes = Zip(NpzMembers(map, l.f4, l.big, l.fortran), l.deflate);
        SNpzWavefront npz;
        std::string error;
        ASSERT_TRUE(ParseNpzWavefront(bytes, &npz, &error)) << error;
        EXPECT_EQ(npz.map.nRows, 64);
        EXPECT_FALSE(npz.map.bNulled);
        EXPECT_DOUBLE_EQ(npz.map.dLambdaNm, kLambdaNm);
        EXPECT_EQ(npz.conic, -1.0);
        EXPECT_NEAR(npz.map.dCenterX, map.dCenterX, 1e-9);
        double worst = 0;
        for (size_t i = 0; i < map.waves.size(); ++i)
            worst = std::max(worst, std::abs(npz.map.waves[i] - map.waves[i]));
        EXPECT_LT(worst, l.f4 ? 1e-4 * 40 : 1e-12);
        const SWavefrontComparison c = Compare(npz.map, ours);
        const double expected = 0.05 / std::sqrt(5.0) * kLambdaNm / 550;
        EXPECT_NEAR(c.dRmsDifferenceWaves, expected, 0.05 * expected);
    }
}

// An archive written by Python's own zipfile as numpy writes one (data/make_npz_fixture.py):
// deflated members whose local headers carry ZIP64 sizes.
TEST(WavefrontImport, NpzAsNumpysWriterLaysItOut) {
    SNpzWavefront npz;
    std::string error;
    ASSERT_TRUE(ReadNpzWavefront(ZONALYZE_SOURCE_DIR "/tests/formats/data/zip64.npz", &npz, &error)) << error;
    EXPECT_EQ(npz.map.nCols, 32);
    EXPECT_TRUE(npz.map.bNulled);
    EXPECT_EQ(npz.map.dDiameter, 150);
    EXPECT_EQ(npz.map.dRoc, 1200);
    EXPECT_NEAR(npz.map.dCenterX, 15.5, 1e-9);
    EXPECT_NEAR(npz.map.dRadiusPx, 14, 0.3);  // from the area of 616 pixels
    const std::vector<double> z = FitFringeZernikes(npz.map, 9);
    ASSERT_EQ(z.size(), 9u);
    EXPECT_NEAR(z[8], 0.1, 0.005);
}

TEST(WavefrontImport, DamagedNpzFilesAreRefusedWithTheReason) {
    const SWavefrontMap map = InterferometerMap(true, 0.0, 32);
    std::vector<SMember> good = NpzMembers(map, false, false, false);
    std::vector<SMember> noWf(good.begin() + 1, good.end());
    std::vector<SMember> complexWf = good;
    complexWf[0].data = Npy({32, 32}, std::vector<double>(32 * 32, 0.0), false, false, false, "<c16");
    std::vector<SMember> shortWf = good;
    shortWf[0].data.resize(shortWf[0].data.size() - 8);
    std::vector<SMember> threeD = good;
    threeD[0].data = Npy({2, 32, 16}, std::vector<double>(1024, 1.0));
    const std::vector<uint8_t> whole = Zip(good, true);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"not a zip", std::vector<uint8_t>(100, 'x'), "no ZIP archive"},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)), "no ZIP archive"},
        {"a wrong CRC", Zip(good, true, true), "CRC-32"},
        {"another compression", Zip(good, false, false, 12), "method 12"},
        {"no wavefront", Zip(noWf, false), "no array 'wf'"},
        {"complex values", Zip(complexWf, false), "'<c16' is not read here"},
        {"fewer values than its shape", Zip(shortWf, false), "fewer values"},
        {"three dimensions", Zip(threeD, false), "3 dimensions"},
    };
    for (const auto& c : cases) {
        SNpzWavefront npz;
        npz.map.nCols = 7;
        std::string error;
        EXPECT_FALSE(ParseNpzWavefront(c.bytes, &npz, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(npz.map.nCols, 7) << c.name;
    }
}

TEST(WavefrontImport, ComparisonRefusesAnotherMirror) {
    SReductionInput in;
    const SReductionResult ours = ExactReduction(Shape(150, 2400, -1), -1, 0, &in);
    SRadialProfile profile;
    std::string error;
    ASSERT_TRUE(RadialProfileOfMap(InterferometerMap(true, 0.0, 64), -1, 32, &profile, &error)) << error;
    SWavefrontComparison c;
    EXPECT_FALSE(CompareWithReduction(ours, 150, 550, profile, &c, &error));
    EXPECT_NE(error.find("mirror of 200"), std::string::npos) << error;
    SWavefrontMap raw = InterferometerMap(false, 0.0, 64);
    raw.dRoc = 0;
    EXPECT_FALSE(RadialProfileOfMap(raw, -1, 32, &profile, &error));
    EXPECT_NE(error.find("no radius of curvature"), std::string::npos) << error;
}

}  // namespace
