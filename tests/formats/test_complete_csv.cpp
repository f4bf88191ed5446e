// The complete zone table beside the classic CSV, from an evaluated test and from readings of
// any other source.
#include <gtest/gtest.h>

#include <cmath>

#include "FormatsTestSupport.h"
#include "ScriptedHost.h"
#include "doc/DocTestSupport.h"
#include "doc/LumetryDoc.h"
#include "doc/TextFile.h"
#include "formats/CompleteCsv.h"
#include "formats/FormatsText.h"
#include "reduce/DocReadings.h"

namespace {

// Five zones of a 150 mm f/8 paraboloid with precise readings at their stated radii; zone 3
// found no null (its differences never change sign) and zone 1 had only two steps in range.
void EvaluatedPrecise(CLumetryDoc& doc) {
    doc.m_nZones = 5;
    doc.m_nRocSteps = 2;
    doc.AllocateZoneArrays(false);
    doc.m_dMirrorRadius = 75;
    doc.m_dObstructionRadius = 0;
    doc.m_nRadiusPx = 100;
    for (int z = 0; z < 5; ++z) {
        const double h = 7.5 + 15 * z;
        doc.m_pZoneRadius[z] = h;
        doc.m_dZoneRoc[z] = 2400 + h * h / 4800 + 0.001;
        doc.m_precise.zones[z].dRoc = 2400 + h * h / 4800;
        doc.m_precise.zones[z].dSigma = 0.0005;
        doc.m_precise.zones[z].nFlags = 0;
        doc.m_pRawData[z] = -3;
        doc.m_pRawData[z + 5] = z == 3 ? -1 : 2;
    }
    doc.m_precise.zones[3].nFlags = kPreciseNoNull | kPreciseNullBeyond;
    doc.m_precise.zones[1].nFlags = kPreciseFewSteps;
    doc.m_pRocAtStep[0] = 2400;
    doc.m_pRocAtStep[1] = 2400.5;
    doc.m_precise.bResults = true;
    doc.m_bResults = true;
}

TEST(CompleteCsv, EveryColumnOfAnEvaluatedTestWithUnitsInTheHeader) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    EvaluatedPrecise(doc);
    SReductionInput in;
    std::string error;
    ASSERT_TRUE(ReadingsFromDocument(doc, &in, &error)) << error;
    const SReductionResult r = ReduceZones(in);
    ASSERT_TRUE(r.bOk) << r.strError;
    const std::vector<std::string> lines = SplitLines(FormatCompleteCsv(CompleteRowsFromDocument(doc, r), false));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "Radius [mm],Classic reading [mm],Precise reading [mm],Sigma [mm],Flags,Target [mm],"
              "Surface error [nm],Couder ratio");
    const std::vector<std::string> zone0 = SplitTrimmed(lines[1], ',');
    ASSERT_EQ(zone0.size(), 8u);
    EXPECT_EQ(zone0[0], "7.500000");
    EXPECT_EQ(zone0[1], FormatFixed(2400 + 7.5 * 7.5 / 4800 + 0.001, 6));
    EXPECT_EQ(zone0[2], FormatFixed(2400 + 7.5 * 7.5 / 4800, 6));
    EXPECT_EQ(zone0[3], "0.000500");
    EXPECT_EQ(zone0[4], "");
    EXPECT_EQ(zone0[5], FormatFixed(r.zones[0].dTarget, 6));
    EXPECT_EQ(zone0[6], FormatFixed(r.zones[0].dSurfaceNm, 2));
    EXPECT_EQ(zone0[7], FormatFixed(r.zones[0].dCouderRatio, 4));
    EXPECT_EQ(SplitTrimmed(lines[2], ',')[4], "few-steps");
    // No null: no reading, no surface, no ratio; the flags say why.
    const std::vector<std::string> zone3 = SplitTrimmed(lines[4], ',');
    EXPECT_EQ(zone3[1], "");
    EXPECT_EQ(zone3[2], "");
    EXPECT_EQ(zone3[3], "");
    EXPECT_EQ(zone3[4], "no-null null-beyond classic-no-null");
    EXPECT_EQ(zone3[6], "");
    EXPECT_EQ(zone3[7], "");

    // The classic export beside it is what it always was.
    CScratchDir dir;
    const std::string classic = dir.File("classic.csv");
    ASSERT_TRUE(doc.WriteCsv(classic, false, &error)) << error;
    EXPECT_EQ(ReadText(classic).substr(0, 23), "Radius [mm], ROC [mm]\r\n");
}

TEST(CompleteCsv, DecimalCommaAndReadingsFromElsewhere) {
    SReductionInput in;
    const SReductionResult r = ExactReduction(Shape(150, 2400, -1), -1, 0, &in, 4);
    const std::string text = FormatCompleteCsv(CompleteRowsFromReduction(in, r), true);
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].find(','), std::string::npos);
    EXPECT_EQ(lines[0].substr(0, 29), "Radius [mm];Classic reading [");
    const std::vector<std::string> f = SplitTrimmed(lines[1], ';');
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[0], "9,375000");
    EXPECT_EQ(f[1], "");  // no classic reading outside a test of this program
}

}  // namespace
