// Reading tables: the keywords, the columns, the overrides from the command line, and every
// malformed line named with its number.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "ReduceTestSupport.h"
#include "doc/DocTestSupport.h"
#include "reduce/ReadingTable.h"
#include "reduce/ZonalReduction.h"

// Checks the path from a typed reading table to a reduction. ParseReadingTable turns text into an
// SReadingTable of settings and rows, or fails with a message, and ReadReadingTable does the same
// from a file. TableInput then merges those settings with an STableSettings of overrides into the
// SReductionInput that ReduceZones works from, and refuses combinations that parse well but do not
// fit together. The early tests stop at the parsed table or the merged input and compare numbers
// or parts of messages. The last one writes tables from exact mirror readings, runs the whole
// chain and checks which are refused.
TEST(ReadingTable, KeywordsColumnsAndOverrides) {
    // The text mixes what a typist may produce: a trailing comment, an empty line, double spaces,
    // tabs, a plus sign and an exponent.
    const char* text =
        "diameter 150   # mm\n"
        "\n"
        "roc 1200.5\n"
        "obstruction 30\n"
        "conic -0.9\n"
        "wavelength 632.8\n"
        "readings fixed-source-midpoint\n"
        "source 1200\n"
        "columns radius reading sigma\n"
        "20 1200.10 0.002\n"
        "40  1200.40  +0.003\n"
        "60\t1200.90\t1e-3\n"
        "70 none 0\n";
    SReadingTable t;
    std::string error;
    ASSERT_TRUE(ParseReadingTable(text, &t, &error)) << error;
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_FALSE(t.bEdges);
    EXPECT_TRUE(t.bSigma);
    EXPECT_EQ(t.rows[1].nLine, 11);
    EXPECT_EQ(t.rows[1].dSigma, 0.003);
    // The word "none" in the reading column marks a zone without a null; the row is kept, so it
    // still counts among the four.
    EXPECT_FALSE(t.rows[3].bHasNull);

    SReductionInput in;
    ASSERT_TRUE(TableInput(t, {}, &in, &error)) << error;
    EXPECT_EQ(in.dDiameter, 150);
    EXPECT_EQ(in.dObstruction, 30);
    // The radius of curvature and the source are optional in the input and are dereferenced here
    // unchecked, so both keywords must stay in the text above.
    EXPECT_EQ(*in.roc, 1200.5);
    EXPECT_EQ(*in.source, 1200);
    EXPECT_EQ(in.dTargetConic, -0.9);
    EXPECT_EQ(in.dWavelengthNm, 632.8);
    EXPECT_EQ(in.eKind, EReadingKind::kFixedSourceMidpoint);
    ASSERT_EQ(in.zones.size(), 4u);
    EXPECT_EQ(in.zones[2].dRadius, 60);
    EXPECT_EQ(in.zones[2].dReading, 1200.9);
    EXPECT_EQ(in.zones[2].dSigma, 0.001);
    EXPECT_FALSE(in.zones[3].bHasNull);

    // The command line's settings take precedence over the table's.
    STableSettings over;
    // The obstruction and the conic are left unset here, so the table's own values must come
    // through for them.
    over.diameter = 160;
    over.roc = 1300;
    over.kind = EReadingKind::kNormalIntercept;
    over.wavelength = 550;
    ASSERT_TRUE(TableInput(t, over, &in, &error)) << error;
    EXPECT_EQ(in.dDiameter, 160);
    EXPECT_EQ(*in.roc, 1300);
    EXPECT_EQ(in.eKind, EReadingKind::kNormalIntercept);
    EXPECT_EQ(in.dWavelengthNm, 550);
    EXPECT_EQ(in.dObstruction, 30);  // not overridden

    // The defaults of a bare table: normal intercepts, paraboloid, 550 nm, no obstruction.
    ASSERT_TRUE(ParseReadingTable("10 1\n20 2\n30 3\n", &t, &error)) << error;
    // The bare table names no diameter, which TableInput insists on, so the overrides are passed
    // again. Both t and in still held the first table's values: a conic of -0.9 or an obstruction
    // of 30 below would mean that old settings had leaked through.
    ASSERT_TRUE(TableInput(t, over, &in, &error)) << error;
    EXPECT_EQ(in.dTargetConic, -1);
    EXPECT_EQ(in.dObstruction, 0);
}

// With "inner" and "outer" columns a row has no single radius until TableInput applies the
// zone-radius rule, so one parsed table serves all three rules.
TEST(ReadingTable, ZoneEdgesTakeTheChosenRadius) {
    SReadingTable t;
    std::string error;
    ASSERT_TRUE(
        ParseReadingTable("diameter 200\ncolumns inner outer reading\n0 50 1\n50 70.7 2\n"
                          "70.7 86.6 3\n",
                          &t, &error))
        << error;
    EXPECT_TRUE(t.bEdges);
    // For edges a and b the mean is (a + b) / 2, Couder's radius is sqrt((a² + b²) / 2), and
    // Carlin's is halfway between those two. The zone 0 to 50 gives 25, 35.36 and 30.18; the zone
    // 50 to 70.7 gives 60.35, 61.23 and 60.79.
    struct Case {
        EZoneRadius rule;
        double first, second;
    } cases[] = {
        {EZoneRadius::kMean, 25, 60.35},
        {EZoneRadius::kCouder, std::sqrt(1250.0), std::sqrt((2500 + 70.7 * 70.7) / 2)},
        {EZoneRadius::kCarlin, (25 + std::sqrt(1250.0)) / 2,
         (60.35 + std::sqrt((2500 + 70.7 * 70.7) / 2)) / 2},
    };
    for (const Case& c : cases) {
        STableSettings s;
        s.zoneRadius = c.rule;
        SReductionInput in;
        ASSERT_TRUE(TableInput(t, s, &in, &error)) << error;
        // The radius is computed, and another order of operations may round the last digit
        // differently, hence a tolerance; the edges below are carried over and must match exactly.
        EXPECT_NEAR(in.zones[0].dRadius, c.first, 1e-12) << ZoneRadiusName(c.rule);
        EXPECT_NEAR(in.zones[1].dRadius, c.second, 1e-12) << ZoneRadiusName(c.rule);
        EXPECT_EQ(in.zones[1].dInner, 50);
        EXPECT_EQ(in.zones[1].dOuter, 70.7);
    }
}

// Without a "columns" line a zone is a radius and a reading, which is why one or three numbers are
// refused. Words that C's own number parsing would take, such as "nan", or that overflow a double,
// such as 1e999, are refused as well.
TEST(ReadingTable, MalformedInputNamesItsLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"diameter 150\ndiamter 150\n", "line 2: unknown keyword 'diamter'"},
        {"diameter 15O\n", "line 1: '15O' is not a number"},
        {"diameter\n", "line 1: 'diameter' takes one value"},
        {"roc 1 2\n", "line 1: 'roc' takes one value"},
        {"10 1\n20\n", "line 2: a zone has 2 columns here, this line 1"},
        {"10 1 0.1\n", "line 1: a zone has 2 columns here, this line 3"},
        {"10 1,5\n", "line 1: '1,5' is not a number"},
        {"10 nan\n", "line 1: 'nan' is not a number"},
        {"10 1e999\n", "line 1: '1e999' is not a number"},
        {"10 1\ncolumns radius reading sigma\n", "line 2: 'columns' must come before the zones"},
        {"columns radius\n", "line 1: columns are"},
        {"columns inner outer reading\n50 40 1\n", "line 2: a zone's edges must rise"},
        {"columns radius reading sigma\n10 1 -0.1\n",
         "line 2: a standard error cannot be negative"},
        {"readings both\n", "line 1: readings are 'normal', 'fixed-source'"},
        {"zone-radius median\n", "line 1: zone-radius is 'mean', 'couder' or 'carlin'"},
        {"columns radius reading\n10 none extra\n", "line 2: a zone has 2 columns"},
    };
    for (const Case& c : cases) {
        SReadingTable t;
        std::string error;
        EXPECT_FALSE(ParseReadingTable(c.text, &t, &error)) << c.text;
        // The expected text is matched as a part of the message, so wording around it may change,
        // but the line number and the quoted word may not.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    // What only the settings together can tell.
    struct Mix {
        const char* text;
        STableSettings over;
        const char* message;
    } mixes[] = {
        {"10 1\n20 2\n30 3\n", {}, "does not give the mirror's diameter"},
        {"diameter 100\ncolumns inner outer reading\n0 10 1\n",
         {},
         "zone edges need a zone-radius rule"},
        {"diameter 100\nzone-radius couder\n10 1\n", {}, "a zone-radius rule needs zone edges"},
    };
    for (const Mix& m : mixes) {
        SReadingTable t;
        SReductionInput in;
        std::string error;
        // A text that failed to parse would make the refusal below meaningless, so parsing is
        // asserted first.
        ASSERT_TRUE(ParseReadingTable(m.text, &t, &error)) << error;
        EXPECT_FALSE(TableInput(t, m.over, &in, &error)) << m.text;
        EXPECT_NE(error.find(m.message), std::string::npos) << error;
    }
}

// A table written on one machine reads the same under a decimal-comma locale.
TEST(ReadingTable, NumbersIgnoreTheProcessLocale) {
    // A null locale asks for the current one without changing it. The returned string may be
    // overwritten by the next setlocale call, so it is copied before the switch.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null and leaves the locale as it was when it cannot switch, so skipping
    // here needs no restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    SReadingTable t;
    std::string error;
    // Results are held in variables and checked after the locale is put back: an ASSERT that
    // failed in between would leave the test early and the German locale in force for the tests
    // that follow.
    const bool ok = ParseReadingTable("diameter 150.5\n10.25 2400.125\n", &t, &error);
    const bool comma = ParseReadingTable("10,25 2400,125\n", &t, &error);
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_TRUE(ok) << error;
    EXPECT_FALSE(comma);
    // The refused comma text was parsed into the same t, so the table is parsed once more before
    // its values are read.
    ASSERT_TRUE(ParseReadingTable("diameter 150.5\n10.25 2400.125\n", &t, &error));
    EXPECT_EQ(*t.settings.diameter, 150.5);
    EXPECT_EQ(t.rows[0].dRadius, 10.25);
}

TEST(ReadingTable, FilesAreReadWholeOrRefused) {
    CScratchDir dir;
    SReadingTable t;
    std::string error;
    EXPECT_FALSE(ReadReadingTable(dir.File("missing.txt"), &t, &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;

    {
        // The inner scope closes the stream, which flushes the text to disk before
        // ReadReadingTable opens the file.
        std::ofstream out(dir.File("bad.txt"));
        out << "diameter 100\nroc x\n";
    }
    EXPECT_FALSE(ReadReadingTable(dir.File("bad.txt"), &t, &error));
    EXPECT_NE(error.find("bad.txt' line 2: 'x' is not a number"), std::string::npos) << error;

    {
        std::ofstream out(dir.File("huge.txt"));
        // 1023 characters and the line end make 1024 bytes; 1025 such lines are 1,049,600 bytes,
        // one line more than 1 MiB. Every line is a comment, so no number or keyword in it can be
        // what is refused.
        const std::string line(1023, '#');
        for (int i = 0; i < 1025; ++i) out << line << '\n';
    }
    EXPECT_FALSE(ReadReadingTable(dir.File("huge.txt"), &t, &error));
    EXPECT_NE(error.find("longer than a reading table can be"), std::string::npos) << error;
}

// Text that is no plain table says what it is, with the line where the trouble is; a word with
// a NUL or another control byte is quoted in full, escaped, so the message is not cut.
TEST(ReadingTable, TextOfAnotherKindSaysWhatItIs) {
    using namespace std::string_literals;
    const std::string table = "diameter 150\n10 1\n20 2\n";
    std::string utf16;
    // A zero byte after each ASCII character gives little-endian UTF-16; the big-endian case below
    // has the zero first.
    for (char c : table) utf16 += std::string(1, c) + '\0';
    struct Case {
        const char* what;
        // A std::string, not a char pointer, because several texts hold NUL bytes; their literals
        // need the s suffix, or they would end at the first NUL. Some literals are split after a
        // hex escape, since the escape would otherwise take in the digits that follow.
        std::string text;
        const char* message;
    } cases[] = {
        {"UTF-16 with its mark", "\xFF\xFE"s + utf16, "it is UTF-16 text; save it as UTF-8"},
        {"UTF-16 without a mark", utf16, "it is UTF-16 text"},
        {"UTF-16 big-endian", "\xFE\xFF\0d\0i\0a"s, "it is UTF-16 text"},
        {"CR line ends", "diameter 150\r10 1\r20 2\r", "its lines end in CR alone, as old Mac OS"},
        {"a CR inside a line", "diameter 150\n10 1\r20 2\n",
         "line 2: a CR alone ends a line inside it"},
        {"a no-break space", "diameter 150\n10\xC2\xA0" "1\n", "line 2: it holds a non-breaking space (U+00A0)"},
        {"a narrow no-break space", "diameter\xE2\x80\xAF" "150\n", "line 1: it holds a narrow non-breaking space"},
        {"Latin-1's no-break space", "diameter 150\n\n10 1\xA0\n", "line 3: it holds a non-breaking space (byte 0xA0"},
        {"a NUL byte", "diameter 150\n10 1\n20 2\0x\n"s, "line 3: it holds a NUL byte, so it is binary data"},
        {"a NUL in a comment", "diameter 150 # \0\n"s, "line 1: it holds a NUL byte"},
        {"a control byte in a word", "diameter 1\x1B" "50\n", "line 1: '1\\x1B50' is not a number"},
        {"a repeated keyword", "diameter 150\nroc 2400\n\ndiameter 200\n",
         "line 4: 'diameter' was given already on line 1"},
        {"columns twice", "columns radius reading\ncolumns radius reading\n",
         "line 2: 'columns' was given already on line 1"},
        {"overlapping edges", "columns inner outer reading\n0 50 1\n40 70 2\n",
         "line 3: the zone 40 to 70 overlaps the zone on line 2 (0 to 50)"},
        {"radii not rising", "10 1\n# next\n30 3\n30 4\n",
         "line 4: the zone radius 30 does not lie beyond the zone on line 3 (30)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SReadingTable t;
        std::string error;
        EXPECT_FALSE(ParseReadingTable(c.text, &t, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\0'), std::string::npos);
    }
    // Read as the same table: a UTF-8 byte order mark, CR LF line ends, zones side by side, a
    // UTF-8 letter in a comment.
    for (const std::string& text :
         {"\xEF\xBB\xBF" + table, "diameter 150\r\n10 1\r\n20 2\r\n"s,
          "diameter 150 # \xC3\xA0 la main\n10 1\n20 2\n"s}) {
        SReadingTable t;
        std::string error;
        ASSERT_TRUE(ParseReadingTable(text, &t, &error)) << error;
        EXPECT_EQ(t.settings.diameter, 150.0);
        // Two rows show that the mark, the CR before each LF and the accented comment neither add
        // a zone nor lose one.
        ASSERT_EQ(t.rows.size(), 2u);
        EXPECT_EQ(t.rows[1].dReading, 2.0);
    }
    SReadingTable t;
    std::string error;
    // The first zone ends at 50 where the second begins. Touching edges are accepted, unlike the
    // 40 to 70 zone above, which starts inside its neighbour.
    EXPECT_TRUE(ParseReadingTable("columns inner outer reading\n0 50 1\n50 70.7 2\n", &t, &error))
        << error;
}

namespace {

// The table a user would type for the exact readings of a mirror: diameter, radius of curvature,
// one zone per line, each number of a column scaled as a unit slip would scale it.
std::string TableOf(const SReductionInput& in, double diameterScale, double rocScale,
                    double radiusScale, const char* sigma = nullptr) {
    std::ostringstream out;
    // The default of six digits would round the scaled radii and the readings, and the reduced
    // figures would carry that rounding.
    out.precision(10);
    out << "diameter " << in.dDiameter * diameterScale << "\nroc " << *in.roc * rocScale << "\n";
    // With a sigma the rows have three numbers, and the default two columns would refuse them, so
    // the header has to be written under the same condition as the value.
    if (sigma) out << "columns radius reading sigma\n";
    for (const SZoneReading& z : in.zones) {
        // The unscaled radius of curvature is subtracted, so readings are small offsets in mm
        // whatever scale the other columns get. That lets a case put everything but the readings
        // in inches.
        out << z.dRadius * radiusScale << ' ' << z.dReading - *in.roc;
        if (sigma) out << ' ' << sigma;
        out << '\n';
    }
    return out.str();
}

SReductionResult ReduceTable(const std::string& text) {
    SReadingTable t;
    SReductionInput in;
    std::string error;
    SReductionResult r;
    // A failure in either step ends up in strError, so callers look for messages in one place
    // whether the table, the input or the reduction refused.
    if (!ParseReadingTable(text, &t, &error) || !TableInput(t, {}, &in, &error)) {
        r.strError = "not reduced: " + error;
        return r;
    }
    return ReduceZones(in);
}

}  // namespace

// A table with one of its columns in inches and the rest in mm reduces, unchecked, to figures
// no mirror has (radii in inches: conic -1551, P-V 527 waves). Each slip is refused with the
// unit it most likely is; mirrors far from their target, zones and all, are still reduced.
TEST(ReadingTable, UnitSlipsAreRefusedNamingTheLikelyUnit) {
    // Eight zones of 12.5 mm fill the 100 mm radius, so the outermost reading lies at 93.75 mm,
    // the reach quoted in the messages below.
    const SReductionInput paraboloid = ExactInput(Shape(200, 2400, -1), 8, 0, EExactTester::kMoving, 0);
    // Multiplying millimetres by this gives the number typed by someone working in inches: 200
    // becomes 7.874, 2400 becomes 94.49 and 93.75 becomes 3.691.
    constexpr double in = 1 / 25.4;
    struct Case {
        const char* what;
        std::string table;
        // The numbers follow from the slip. A radius of curvature of 94.49 has a focal length of
        // 47.24, which over 200 is f/0.2362. A paraboloid's readings grow as h²/R, so radii in
        // inches with R in mm make the expected readings 25.4 x 25.4 times too small, while radii
        // and R both in inches make them 25.4 times too small.
        const char* message;
    } cases[] = {
        {"radii in inches", TableOf(paraboloid, 1, 1, in),
         "the zone radii reach only 3.691 mm of the mirror's radius of 100 mm, too little of it to "
         "tell its figure (a test reads out to near the edge): are the radii in inches (3.691 in is "
         "93.75 mm) and the diameter in mm?"},
        {"diameter in inches", TableOf(paraboloid, in, 1, 1),
         "the zone radii reach 93.75 mm, beyond the mirror's radius of 3.937 mm: is the diameter "
         "in inches (7.874 in is 200 mm) and the radii in mm?"},
        {"radius of curvature in inches", TableOf(paraboloid, 1, in, 1),
         "a radius of curvature of 94.49 mm makes the 200 mm mirror f/0.2362, faster than any "
         "mirror tested this way: is it in inches (94.49 in is 2400 mm)?"},
        {"diameter and radii in inches", TableOf(paraboloid, in, 1, in),
         "a factor near 25.4 x 25.4: are the zone radii and the diameter in inches and the "
         "readings in mm?"},
        {"only the readings in mm", TableOf(paraboloid, in, in, in),
         "a factor near 25.4: are the readings in mm and the mirror's numbers in inches"},
        {"standard errors of a metre", TableOf(paraboloid, 1, 1, 1, "1000"),
         "zone 0: a standard error of 1000 mm is more than the readings of a mirror of 200 mm "
         "diameter and 2400 mm radius of curvature can be off"},
        {"standard errors of 1e308", TableOf(paraboloid, 1, 1, 1, "1e308"),
         "a standard error of 1e+308 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SReductionResult r = ReduceTable(c.table);
        EXPECT_FALSE(r.bOk);
        EXPECT_NE(r.strError.find(c.message), std::string::npos) << r.strError;
    }
    // The same mirror with no slip must pass and give back its conic of -1, which shows that the
    // refusals above come from the scaling.
    const SReductionResult right = ReduceTable(TableOf(paraboloid, 1, 1, 1, "0.01"));
    ASSERT_TRUE(right.bOk) << right.strError;
    EXPECT_NEAR(right.summary.dConic, -1, 0.01);
    // Far from a paraboloid, but mirrors: a sphere, a strong hyperboloid, a rough zone, a slow
    // small mirror read to a tenth of a millimetre, a fast large one.
    for (const SMirrorShape& shape :
         {Shape(200, 2400, 0), Shape(200, 2400, -4), Shape(150, 2400, -1, SZoneError{60, 10, 600}),
          Shape(76, 2280, -1), Shape(400, 1600, -1)}) {
        SReductionInput exact = ExactInput(shape, 8, 0, EExactTester::kMoving, 0);
        // TableOf dereferences the radius of curvature and subtracts it from the readings, so it
        // is set from the shape itself.
        exact.roc = shape.dRoc;
        // The mirrors run from f/15 (76 mm, 2280 mm) to f/2 (400 mm, 1600 mm), and a limit
        // tightened against unit slips must still let both through.
        const SReductionResult r = ReduceTable(TableOf(exact, 1, 1, 1, "0.1"));
        EXPECT_TRUE(r.bOk) << shape.dDiameter << " mm, conic " << shape.dConic << ": " << r.strError;
    }
}
