// Other reduction programs' files: Foucault2's mirror file read, reduced and written, and a
// camera analyser's zone CSV; malformed files refused naming the line.
#include <gtest/gtest.h>

#include <cmath>

#include "FormatsTestSupport.h"
#include "formats/AnalyserZones.h"
#include "formats/Foucault2File.h"
#include "reduce/ZonalReduction.h"

namespace {

// The published simulated perfect mirror (200 mm f/6, four Couder zones, raw fixed-source
// readings) as Foucault2 keeps a mirror: its keys sorted, a polishing note and a comment
// between two measures, the second measure 0.2 mm further out on the knife's scale.
constexpr const char* kMirror =
    "0.Measure=0.486 1.510 2.589 3.662\n"
    "0.Measure.Aspect=\n"
    "0.Type=MirrorCouderMeasure\n"
    "0.When=1700000000\n"
    "1.Type=MirrorWork\n"
    "1.When=1700003600\n"
    "1.Work=10 min W strokes\n"
    "2.Comment=Slight turned edge,\n"
    "2.Comment=seen at the knife.\n"
    "2.Type=MirrorComment\n"
    "3.Measure=0.686 1.710 2.789 3.862\n"
    "3.Type=MirrorCouderMeasure\n"
    "Conical=-1\n"
    "Diameter=200\n"
    "Focal=1200\n"
    "HoleDiameter=0\n"
    "Hx=50 70.7 86.6 100\n"
    "MovingLight=0\n"
    "Name=published 200 f/6\n";

TEST(Foucault2, LoadsTheMirrorItsMeasuresAndNotes) {
    SFoucault2File f;
    std::string error;
    ASSERT_TRUE(ParseFoucault2(kMirror, &f, &error)) << error;
    EXPECT_EQ(f.strName, "published 200 f/6");
    EXPECT_EQ(f.dDiameter, 200);
    EXPECT_EQ(f.dFocal, 1200);
    EXPECT_FALSE(f.bMovingLight);
    ASSERT_EQ(f.measures.size(), 2u);
    EXPECT_EQ(f.measures[0].nWhen, 1700000000);
    ASSERT_EQ(f.notes.size(), 2u);
    EXPECT_TRUE(f.notes[0].bWork);
    EXPECT_EQ(f.notes[1].strText, "Slight turned edge,\nseen at the knife.");

    const std::vector<SReductionInput> tests = Foucault2Tests(f);
    ASSERT_EQ(tests.size(), 2u);
    const SReductionInput& in = tests[0];
    EXPECT_EQ(in.eKind, EReadingKind::kFixedSourceKnife);
    EXPECT_EQ(in.roc, 2400.0);
    ASSERT_EQ(in.zones.size(), 4u);
    // The zone radius is the mean of its edges, the first zone's from the centre.
    const double radii[4] = {25, 60.35, 78.65, 93.3};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(in.zones[k].dRadius, radii[k], 1e-9) << k;
    // Reduced as the published mean-radius figures have it: 3.2 nm RMS, K -0.965 (ours
    // 3.1 nm and -0.966 by the reading table); a constant on the knife's scale changes nothing.
    for (const SReductionInput& t : tests) {
        const SReductionResult r = ReduceZones(t);
        ASSERT_TRUE(r.bOk) << r.strError;
        EXPECT_NEAR(r.summary.dRmsNm, 3.1, 0.15);
        EXPECT_NEAR(r.summary.dConic, -0.966, 0.002);
    }
}

TEST(Foucault2, MalformedFilesAreRefusedNamingTheLine) {
    const std::string good = kMirror;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"a line without '='", with("Conical=-1\n", "Conical -1\n"), "line 13: 'Conical -1' is no 'key=value' line"},
        {"a reading that is no number", with("0.486 1.510", "0.486 1,510"), "line 1: 0.Measure: '1,510' is not a number"},
        {"too few readings", with("0.686 1.710 2.789 3.862", "0.686 1.710 2.789"), "line 11: 3.Measure gives 3 readings for 4 zones"},
        {"edges that fall", with("Hx=50 70.7 86.6 100", "Hx=50 86.6 70.7 100"), "line 17: the zone edges must rise"},
        {"an edge beyond the rim", with("Hx=50 70.7 86.6 100", "Hx=50 70.7 86.6 110"), "line 17: the last zone edge lies beyond"},
        {"no diameter", with("Diameter=200\n", ""), "gives no 'Diameter'"},
        {"a light that is no switch", with("MovingLight=0", "MovingLight=yes"), "line 18: MovingLight is 0 or 1"},
        {"an unknown item", with("MirrorWork", "MirrorPolish"), "line 5: item 1 is of an unknown type 'MirrorPolish'"},
        {"a time that is no time", with("1.When=1700003600", "1.When=soon"), "line 6: 1.When"},
    };
    for (const auto& c : cases) {
        SFoucault2File f;
        f.strName = "unchanged";
        std::string error;
        EXPECT_FALSE(ParseFoucault2(c.text, &f, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(f.strName, "unchanged") << c.name;
    }
}

// Our readings in Foucault2's form read back to the same reduction: a moving-source test at
// the radii it was taken at, a zone without a null left out once the reduction over the others
// is accepted. Before, the partial test went as it stood and read back as a complete test of
// the other zones, with a Pass.
TEST(Foucault2, OurReadingsWrittenInItsFormReduceTheSame) {
    SReductionInput in;
    const SReductionResult direct = ExactReduction(Shape(150, 2400, -0.9), -1, 0, &in, 12);
    ASSERT_TRUE(direct.bOk);
    in.zones[5].bHasNull = false;
    SFoucault2File f;
    std::string error;
    const SReductionResult partial = ReduceZones(in);
    EXPECT_FALSE(Foucault2FromTests({in}, {&partial}, "test.lum", 1700000000, &f, &error));
    EXPECT_NE(error.find("zone 5 has no null"), std::string::npos) << error;
    in.bAcceptPartial = true;
    const SReductionResult ours = ReduceZones(in);
    ASSERT_TRUE(ours.bOk) << ours.strError;
    ASSERT_TRUE(Foucault2FromTests({in}, {&ours}, "test.lum", 1700000000, &f, &error)) << error;
    EXPECT_TRUE(f.bMovingLight);
    EXPECT_NEAR(f.dFocal, ours.summary.dRoc / 2, 1e-9);
    const std::string text = FormatFoucault2(f);
    EXPECT_NE(text.find("0.UnmaskedHM="), std::string::npos);
    EXPECT_NE(text.find("\nMovingLight=1\n"), std::string::npos);
    SFoucault2File back;
    ASSERT_TRUE(ParseFoucault2(text, &back, &error)) << error;
    const std::vector<SReductionInput> tests = Foucault2Tests(back);
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].zones.size(), 11u);
    SReductionInput again = tests[0];
    again.nMonteCarlo = 0;
    const SReductionResult r = ReduceZones(again);
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_NEAR(r.summary.dRmsWaves, ours.summary.dRmsWaves, 1e-6);
    EXPECT_NEAR(r.summary.dConic, ours.summary.dConic, 1e-5);
    // Foucault2's own writer would write the same again.
    EXPECT_EQ(FormatFoucault2(back), text);
    // A CR inside a value, which would read back as a line end, is written as a blank.
    back.strName = "mirror\rone";
    SFoucault2File again2;
    ASSERT_TRUE(ParseFoucault2(FormatFoucault2(back), &again2, &error)) << error;
    EXPECT_EQ(again2.strName, "mirror one");
}

constexpr const char* kZones =
    "NULL ZONE LEFT [inches],NULL ZONE LEFT [mm],INTENSITY LEFT,NULL ZONE RIGHT [inches],"
    "NULL ZONE RIGHT [mm],INTENSITY RIGHT,X [pixels],Y [pixels],RADIUS [pixels]\n"
    "1.0,25.4,112,1.02,25.9,113,320,240,200\n"
    "2.0,50.8,120,1.98,50.3,118,320,240,200\n";

// A key given on several lines is one value of several lines, empty ones included: written out
// and read back it stays the same, however many of its lines are empty (a value that ended in
// an empty line lost it when written, found by the fuzz target).
TEST(Foucault2, AValueOfEmptyLinesWritesBackTheSame) {
    for (const int repeats : {1, 2, 3, 4}) {
        std::string text = "Diameter=200\nFocal=1200\nHx=50 70.7 86.6 100\nMovingLight=0\n"
                           "0.Type=MirrorCouderMeasure\n0.Measure=0.486 1.510 2.589 3.662\n";
        for (int i = 0; i < repeats; ++i) text += "0.Measure.Aspect=\n";
        SFoucault2File f;
        std::string error;
        ASSERT_TRUE(ParseFoucault2(text, &f, &error)) << error;
        ASSERT_EQ(f.measures.size(), 1u);
        EXPECT_EQ(f.measures[0].strAspect, std::string(repeats - 1, '\n'));
        const std::string written = FormatFoucault2(f);
        SFoucault2File back;
        ASSERT_TRUE(ParseFoucault2(written, &back, &error)) << error;
        EXPECT_EQ(back.measures[0].strAspect, f.measures[0].strAspect) << repeats;
        EXPECT_EQ(FormatFoucault2(back), written) << repeats;
    }
}

TEST(AnalyserZones, LoadsItsNullsAndMakesATestOfThePictures) {
    std::vector<SAnalyserNull> nulls;
    std::string error;
    ASSERT_TRUE(ParseAnalyserZones(kZones, &nulls, &error)) << error;
    ASSERT_EQ(nulls.size(), 2u);
    EXPECT_NEAR(nulls[0].Radius(), (25.4 + 25.9) / 2, 1e-12);
    EXPECT_EQ(nulls[1].dLeftIntensity, 120);
    EXPECT_EQ(nulls[1].dRadiusPx, 200);
    // The plain X and Y columns, and an inch-only file.
    ASSERT_TRUE(ParseAnalyserZones("NULL ZONE LEFT [inches],INTENSITY LEFT,NULL ZONE RIGHT [inches],"
                                   "INTENSITY RIGHT,X,Y,RADIUS [pixels]\n1,9,1.5,9,1,2,3\n",
                                   &nulls, &error))
        << error;
    EXPECT_NEAR(nulls[0].Radius(), 1.25 * 25.4, 1e-12);

    // Three pictures of a 150 mm f/8 paraboloid on a moving-source tester: each null's reading
    // is where the knife stood for its picture.
    std::vector<SAnalyserPicture> pictures;
    for (double h : {20.0, 40.0, 60.0}) {
        SAnalyserNull n;
        n.dLeftMm = -h;
        n.dRightMm = h;
        pictures.push_back({{n}, 2400 + h * h / 4800});
    }
    pictures.push_back({{pictures[1].nulls[0]}, pictures[1].dReading + 0.002});  // read twice
    SReductionInput mirror;
    mirror.dDiameter = 150;
    mirror.roc = 2400;
    SReductionInput in;
    ASSERT_TRUE(AnalyserInput(pictures, mirror, &in, &error)) << error;
    ASSERT_EQ(in.zones.size(), 3u);
    EXPECT_NEAR(in.zones[1].dReading, 2400 + 1600.0 / 4800 + 0.001, 1e-12);
    EXPECT_NEAR(in.zones[1].dSigma, 0.001, 1e-12);  // scatter 0.0014 over sqrt(2)
    const SReductionResult r = ReduceZones(in);
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_FALSE(AnalyserInput({pictures[0]}, mirror, &in, &error));
    EXPECT_NE(error.find("at least three"), std::string::npos);
}

TEST(AnalyserZones, DamagedFilesAreRefusedNamingTheLine) {
    const std::string header = std::string(kZones).substr(0, std::string(kZones).find('\n') + 1);
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"empty", "", "line 1: the file is empty"},
        {"no null columns", "X,Y\n1,2\n", "line 1: the header names no"},
        {"a field short", header + "1.0,25.4,112,1.02,25.9,113,320,240\n", "line 2: it has 8 fields, the header 9"},
        {"not a number", header + "1.0,25.4,112,1.02,abc,113,320,240,200\n", "line 2: 'abc' in column 'NULL ZONE RIGHT [MM]'"},
        {"inches and mm disagree", header + "1.0,30.0,112,1.02,25.9,113,320,240,200\n", "line 2: the left null is 1 inches but 30 mm"},
    };
    for (const auto& c : cases) {
        std::vector<SAnalyserNull> nulls(1);
        std::string error;
        EXPECT_FALSE(ParseAnalyserZones(c.text, &nulls, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(nulls.size(), 1u) << c.name;
    }
}

}  // namespace
