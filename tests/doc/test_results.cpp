// Zero crossings per zone, the report, and the text files behind it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "AsUser.h"
#include "ScriptedHost.h"
#include "doc/DocTestSupport.h"
#include "doc/TextFile.h"

namespace {

// One zone's differences over the recorded ROC values.
double CrossingOf(const std::vector<int32_t>& diffs, const std::vector<double>& rocs) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = 1;
    doc.m_nRocSteps = static_cast<int>(rocs.size());
    doc.AllocateZoneArrays(false);
    for (size_t s = 0; s < rocs.size(); ++s) {
        doc.m_pRocAtStep[s] = rocs[s];
        doc.m_pRawData[s] = diffs[s];
    }
    doc.m_dZoneRoc[0] = -1.0;
    doc.ComputeZeroCrossings();
    return doc.m_dZoneRoc[0];
}

}  // namespace

TEST(Results, ZeroCrossingOfOneZone) {
    struct Case {
        std::vector<int32_t> diffs;
        std::vector<double> rocs;
        double roc;
    };
    const Case cases[] = {
        {{5, 0, -3}, {10.0, 10.1, 10.2}, 10.1},   // the step with the 0
        {{0, 7, 9}, {10.0, 10.1, 10.2}, 10.0},    // a 0 at step 0
        {{-4, -2, 0}, {10.0, 10.1, 10.2}, 10.0},  // a 0 at the last step alone decides nothing
        {{4, -4}, {10.0, 10.2}, 10.1},
        {{-6, 3}, {10.0, 10.3}, 10.2},
        {{-6, -3, -1}, {10.0, 10.1, 10.2}, 10.0},  // never crosses: the first step
        {{2, 5, 1}, {10.0, 10.1, 10.2}, 10.0},
        {{3, 2, -1, 4}, {10.0, 10.1, 10.2, 10.3}, 10.1 + 2.0 * 0.1 / 3.0},  // the first crossing wins
        {{7}, {10.5}, 10.5},                                                // a single step
        // Extreme differences: their product does not overflow into a wrong sign.
        {{INT32_MAX, INT32_MIN}, {0.0, 1.0}, static_cast<double>(INT32_MAX) / 4294967295.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CrossingOf(c.diffs, c.rocs), c.roc, 1e-9) << ::testing::PrintToString(c.diffs);
    }
}

TEST(Results, ReportOfTwoZonesAndThreeStepsByteForByte) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    LoadReportExample(doc);
    const std::string path = dir.File("zonalyze.txt");
    ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(5000, 'x')));  // an old, longer report
    EXPECT_TRUE(doc.ComputeZoneResults(path));
    EXPECT_TRUE(doc.m_bResults);
    EXPECT_NEAR(doc.m_dZoneRoc[0], 1500.0857142857, 1e-9);
    EXPECT_NEAR(doc.m_dZoneRoc[1], 1500.0214285714, 1e-9);
    EXPECT_EQ(ReadText(path), kReportExample);
    EXPECT_TRUE(host.messages.empty());
}

TEST(Results, FullSizeReportHasEightyThreeLinesOfHundredColumns) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    for (int s = 0; s < 100; ++s) doc.m_pRocAtStep[s] = 1500.0 + 0.05 * s;
    for (int i = 0; i < 4000; ++i) doc.m_pRawData[i] = (i % 40) - (i / 40);
    ASSERT_TRUE(doc.ComputeZoneResults(dir.File("r.txt")));
    const std::string text = ReadText(dir.File("r.txt"));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(text.substr(start, p - start));
    EXPECT_EQ(start, text.size());
    ASSERT_EQ(lines.size(), 83u);
    EXPECT_EQ(lines[42].size(), 10u + 100u * 10u);  // "ROC..... :" and 100 "1500.000 :"
    EXPECT_EQ(lines[82].size(), 10u + 100u * 10u);
    EXPECT_EQ(lines[82].substr(0, 10), "Zone 039 :");
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
}

TEST(Results, UnwritableReportIsReportedAndTheResultsStay) {
    CScratchDir dir;
    struct Case {
        std::string path, reason;
    };
    std::vector<Case> cases = {
        {dir.File("no-such-dir/zonalyze.txt"), "No such file or directory"},
        {dir.Path(), "Is a directory"},
    };
    // A device in the scratch folder, never the system's own: a writer that wrongly replaced
    // it would replace only this one.
    if (::mknod(dir.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        cases.push_back({dir.File("full"), "it is a device, not a regular file"});
    for (const Case& c : cases) {
        CScriptedHost host;
        CLumetryDoc doc(host);
        LoadReportExample(doc);
        EXPECT_FALSE(doc.ComputeZoneResults(c.path)) << c.path;
        EXPECT_TRUE(doc.m_bResults);
        EXPECT_NEAR(doc.m_dZoneRoc[0], 1500.0857142857, 1e-9);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "Failed to write '" + c.path + "': " + c.reason);
    }
    EXPECT_FALSE(FileExists(dir.File("no-such-dir")));
}

TEST(Results, ReportRewrittenOnAFullDiskKeepsTheOldReport) {
    CScratchDir dir;
    const std::string path = dir.File("zonalyze.txt");
    const std::string old = "Zone 000 : ROC 1499.000\r\n";
    ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(old.begin(), old.end())));
    // Writes past 100 bytes fail as on a full disk; the new report has 213.
    EXPECT_CHILD_PASSES(RunWithFileSizeLimit(100, [&] {
        CScriptedHost host;
        CLumetryDoc doc(host);
        LoadReportExample(doc);
        if (doc.ComputeZoneResults(path)) return std::string("the report was written past the limit");
        if (!doc.m_bResults) return std::string("the results were lost with the report");
        const std::string expected = "Failed to write '" + path + "': File too large";
        if (host.messages != std::vector<std::string>{expected})
            return "messages: " + ::testing::PrintToString(host.messages);
        return std::string();
    }));
    EXPECT_EQ(ReadText(path), old);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(TextFile, LineEndsBecomeCrLfAndFailuresWriteNothing) {
    CScratchDir dir;
    std::string error;
    ASSERT_TRUE(WriteTextFile(dir.File("a.txt"), "one\ntwo\n\nthree", &error)) << error;
    EXPECT_EQ(ReadText(dir.File("a.txt")), "one\r\ntwo\r\n\r\nthree");

    CTextFile never;
    EXPECT_FALSE(never.Open(dir.File("missing/b.txt"), &error));
    EXPECT_EQ(error, "Failed to write '" + dir.File("missing/b.txt") + "': No such file or directory");
    EXPECT_FALSE(never.Write("text"));
    EXPECT_FALSE(never.Close(&error));
    EXPECT_EQ(error, "Failed to write '" + dir.File("missing/b.txt") + "': No such file or directory");

    // What was written reaches the file only with Close: a file dropped half-written keeps
    // its old text.
    {
        CTextFile dropped;
        ASSERT_TRUE(dropped.Open(dir.File("a.txt"), &error)) << error;
        EXPECT_TRUE(dropped.Write("half"));
        EXPECT_EQ(ReadText(dir.File("a.txt")), "one\r\ntwo\r\n\r\nthree");
    }
    EXPECT_EQ(ReadText(dir.File("a.txt")), "one\r\ntwo\r\n\r\nthree");
}

TEST(TextFile, NumbersAreTheCLocalesPrintfNumbers) {
    struct Case {
        double v;
        int decimals, width;
        const char* text;
    };
    const Case cases[] = {
        {1500.0857142857, 3, 2, "1500.086"}, {1.5, 3, 7, "  1.500"},   {-0.0004, 3, 0, "-0.000"},
        {10.8125, 6, 0, "10.812500"},       {150.0, 6, 0, "150.000000"}, {0.0, 3, 2, "0.000"},
        // No length a test measures comes near 10^15 mm; beyond, an exponent instead of up to
        // 309 digits of which only the first 17 mean anything.
        {999999999999999.9, 1, 0, "999999999999999.9"}, {1e15, 3, 0, "1.000e+15"},
        {1e308, 6, 0, "1.000000e+308"},     {-2.5e20, 3, 12, "  -2.500e+20"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.v, c.decimals, c.width), c.text);
    EXPECT_EQ(FormatInt(-12, 8), "     -12");
    EXPECT_EQ(FormatInt(123456789, 8), "123456789");
    EXPECT_EQ(FormatInt(7, 3, true), "007");
    EXPECT_EQ(FormatInt(1234, 3, true), "1234");
}
