// Reading tables: the keywords, the columns, the overrides from the command line, and every
// malformed line named with its number.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>

#include "doc/DocTestSupport.h"
#include "reduce/ReadingTable.h"

TEST(ReadingTable, KeywordsColumnsAndOverrides) {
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
    EXPECT_FALSE(t.rows[3].bHasNull);

    SReductionInput in;
    ASSERT_TRUE(TableInput(t, {}, &in, &error)) << error;
    EXPECT_EQ(in.dDiameter, 150);
    EXPECT_EQ(in.dObstruction, 30);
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
    ASSERT_TRUE(TableInput(t, over, &in, &error)) << error;
    EXPECT_EQ(in.dTargetConic, -1);
    EXPECT_EQ(in.dObstruction, 0);
}

TEST(ReadingTable, ZoneEdgesTakeTheChosenRadius) {
    SReadingTable t;
    std::string error;
    ASSERT_TRUE(
        ParseReadingTable("diameter 200\ncolumns inner outer reading\n0 50 1\n50 70.7 2\n"
                          "70.7 86.6 3\n",
                          &t, &error))
        << error;
    EXPECT_TRUE(t.bEdges);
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
        EXPECT_NEAR(in.zones[0].dRadius, c.first, 1e-12) << ZoneRadiusName(c.rule);
        EXPECT_NEAR(in.zones[1].dRadius, c.second, 1e-12) << ZoneRadiusName(c.rule);
        EXPECT_EQ(in.zones[1].dInner, 50);
        EXPECT_EQ(in.zones[1].dOuter, 70.7);
    }
}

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
        ASSERT_TRUE(ParseReadingTable(m.text, &t, &error)) << error;
        EXPECT_FALSE(TableInput(t, m.over, &in, &error)) << m.text;
        EXPECT_NE(error.find(m.message), std::string::npos) << error;
    }
}

// A table written on one machine reads the same under a decimal-comma locale.
TEST(ReadingTable, NumbersIgnoreTheProcessLocale) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    SReadingTable t;
    std::string error;
    const bool ok = ParseReadingTable("diameter 150.5\n10.25 2400.125\n", &t, &error);
    const bool comma = ParseReadingTable("10,25 2400,125\n", &t, &error);
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_TRUE(ok) << error;
    EXPECT_FALSE(comma);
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
        std::ofstream out(dir.File("bad.txt"));
        out << "diameter 100\nroc x\n";
    }
    EXPECT_FALSE(ReadReadingTable(dir.File("bad.txt"), &t, &error));
    EXPECT_NE(error.find("bad.txt' line 2: 'x' is not a number"), std::string::npos) << error;

    {
        std::ofstream out(dir.File("huge.txt"));
        const std::string line(1023, '#');
        for (int i = 0; i < 1025; ++i) out << line << '\n';
    }
    EXPECT_FALSE(ReadReadingTable(dir.File("huge.txt"), &t, &error));
    EXPECT_NE(error.find("longer than a reading table can be"), std::string::npos) << error;
}
