// The readings the reduction takes from a test: the precise ones at their stated radii when
// the test holds them, else the classic ones at the radius the classic scan really sampled,
// with the zones that never nulled marked.
#include <gtest/gtest.h>

#include "doc/DocTestSupport.h"
#include "reduce/DocReadings.h"

namespace {

// Five zones of a 150 mm mirror over three ROC steps, evaluated the classic way.
void ClassicTest(CLumetryDoc& doc) {
    doc.m_dMirrorRadius = 75;
    doc.m_dObstructionRadius = 10;
    doc.m_nZones = 5;
    doc.m_nRocSteps = 3;
    doc.AllocateZoneArrays(false);
    doc.m_nRadiusPx = 200;
    const double roc[3] = {2400.0, 2400.5, 2401.0};
    // Per zone, steps 0..2: a sign change; a zero at step 0; all positive (no null); a zero
    // only at the last step (no null); a zero in the middle.
    const int32_t diff[5][3] = {{-5, 3, 9}, {0, 7, 9}, {4, 6, 8}, {-4, -2, 0}, {6, 0, -3}};
    for (int s = 0; s < 3; ++s) {
        doc.m_pRocAtStep[s] = roc[s];
        for (int z = 0; z < 5; ++z) doc.m_pRawData[z + s * 5] = diff[z][s];
    }
    doc.ComputeZeroCrossings();
    doc.m_bResults = true;
}

}  // namespace

TEST(DocReadings, ClassicReadingsAtTheSampledRadiusWithTheirNulls) {
    CDocHost host;
    CLumetryDoc doc(host);
    ClassicTest(doc);
    SReductionInput in;
    std::string error;
    ASSERT_TRUE(ReadingsFromDocument(doc, &in, &error)) << error;
    EXPECT_EQ(in.dDiameter, 150);
    EXPECT_EQ(in.dObstruction, 20);
    EXPECT_EQ(in.eKind, EReadingKind::kNormalIntercept);
    EXPECT_FALSE(in.source);
    ASSERT_EQ(in.zones.size(), 5u);
    const bool nulls[5] = {true, true, false, false, true};
    for (int z = 0; z < 5; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(in.zones[z].dRadius, doc.ClassicSampledZoneRadius(z));
        EXPECT_LT(in.zones[z].dRadius, doc.m_pZoneRadius[z]);  // the scan samples inside
        EXPECT_EQ(in.zones[z].dReading, doc.m_dZoneRoc[z]);
        EXPECT_EQ(in.zones[z].dSigma, 0.0);
        EXPECT_EQ(in.zones[z].bHasNull, nulls[z]);
    }

    // The same from the file the test was saved to.
    CScratchDir dir;
    ASSERT_TRUE(doc.SaveFile(dir.File("t.lum"), &error)) << error;
    CLumetryDoc loaded(host);
    ASSERT_TRUE(loaded.LoadFile(dir.File("t.lum"), &error)) << error;
    SReductionInput again;
    ASSERT_TRUE(ReadingsFromDocument(loaded, &again, &error)) << error;
    for (int z = 0; z < 5; ++z) {
        EXPECT_EQ(again.zones[z].dRadius, in.zones[z].dRadius);
        EXPECT_EQ(again.zones[z].dReading, in.zones[z].dReading);
        EXPECT_EQ(again.zones[z].bHasNull, in.zones[z].bHasNull);
    }
}

TEST(DocReadings, PreciseReadingsAtTheStatedRadiusWithTheTester) {
    CDocHost host;
    CLumetryDoc doc(host);
    ClassicTest(doc);
    doc.m_precise.bResults = true;
    for (int z = 0; z < 5; ++z) {
        doc.m_precise.zones[z].dRoc = 2400.1 + 0.01 * z;
        doc.m_precise.zones[z].dSigma = 0.001 * (z + 1);
        doc.m_precise.zones[z].nFlags = z == 3 ? uint32_t{kPreciseNoNull} : 0u;
    }
    SReductionInput in;
    std::string error;
    ASSERT_TRUE(ReadingsFromDocument(doc, &in, &error)) << error;
    EXPECT_EQ(in.eKind, EReadingKind::kNormalIntercept);
    for (int z = 0; z < 5; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(in.zones[z].dRadius, doc.m_pZoneRadius[z]);
        EXPECT_EQ(in.zones[z].dReading, doc.m_precise.zones[z].dRoc);
        EXPECT_EQ(in.zones[z].dSigma, doc.m_precise.zones[z].dSigma);
        EXPECT_EQ(in.zones[z].bHasNull, z != 3);
    }
    // A fixed-source test: midpoints between the knife and the source where it stood.
    doc.m_bMovingSource = false;
    doc.m_dRocReference = 2399.5;
    ASSERT_TRUE(ReadingsFromDocument(doc, &in, &error)) << error;
    EXPECT_EQ(in.eKind, EReadingKind::kFixedSourceMidpoint);
    ASSERT_TRUE(in.source);
    EXPECT_EQ(*in.source, 2399.5);
}

TEST(DocReadings, NoResultsOrNoMirrorFrameIsRefused) {
    CDocHost host;
    CLumetryDoc doc(host);
    SReductionInput in;
    std::string error;
    EXPECT_FALSE(ReadingsFromDocument(doc, &in, &error));
    EXPECT_EQ(error, "it holds no zone results");
    ClassicTest(doc);
    doc.m_nRadiusPx = 0;
    EXPECT_FALSE(ReadingsFromDocument(doc, &in, &error));
    EXPECT_NE(error.find("radius the classic scan sampled is not known"), std::string::npos);
}
