// The notebook on tests made on the virtual stand through the whole test path: the
// astigmatism of turned tests recovered, tests of one orientation averaged, and the
// difference that a polishing session between two tests made.
#include <gtest/gtest.h>

#include <cmath>

#include "VirtualMirrorTest.h"
#include "mirror/MirrorAnalysis.h"
#include "mirror/TestContent.h"

namespace {

SMirrorNotebook NotebookOf(const SMirrorShape& shape) {
    SMirrorNotebook nb;
    nb.mirror.strName = "virtual";
    nb.mirror.dDiameter = shape.dDiameter;
    nb.mirror.dObstruction = 20;
    nb.mirror.dRoc = shape.dRoc;
    return nb;
}

void Add(SMirrorNotebook& nb, const SMirrorShape& shape, double orientation, uint64_t seed = 1) {
    SMirrorShape turned = shape;
    turned.dRotationDeg = orientation;
    SVirtualTestPlan plan;
    plan.nSeed = seed;
    std::vector<uint8_t> lum = RunVirtualTest(turned, plan);
    ASSERT_FALSE(lum.empty()) << "the virtual test at " << orientation << " did not complete";
    EXPECT_FALSE(CheckTestOfMirror(nb.mirror, lum));
    SMirrorTest t = EmbeddedTest(std::move(lum));
    t.dOrientationDeg = orientation;
    t.strDate = "2024-05-0" + std::to_string(nb.tests.size() + 1) + "T21:00";
    AddMirrorTest(nb, std::move(t));
}

}  // namespace

// Three tests at 0, 60 and 120 degrees of mirrors with 0.1 to 0.5 wave of astigmatism, on top
// of a conic and a zone in one case: the size within 10 % and the axis within 5 degrees, as
// the mirror maker would read them off the mirror (the axis from its mark).
TEST(MirrorVirtual, ThreeTurnedTestsRecoverTheAstigmatism) {
    struct Case {
        double waves, axis, conic;
        bool zone;
    } cases[] = {{0.1, 20, -1, false}, {0.3, 35, -1, false}, {0.5, 110, -1, false}, {0.25, 70, -0.8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.waves << " wave at " << c.axis);
        SMirrorShape shape = AstigmaticMirror(c.waves, c.axis, 0);
        shape.dConic = c.conic;
        if (c.zone) shape.zoneErrors = {SZoneError{45, 15, 60}};
        SMirrorNotebook nb = NotebookOf(shape);
        for (double phi : {0.0, 60.0, 120.0}) Add(nb, shape, phi);
        const SMirrorAnalysis a = AnalyseMirror(nb, ".", {});
        ASSERT_EQ(a.used.size(), 3u);
        const SAstigmatismFit& f = a.astigmatism;
        ASSERT_TRUE(f.bOk) << f.strError;
        ASSERT_TRUE(f.bAxisDetermined);
        EXPECT_NEAR(f.dWavefrontPvWaves, c.waves, 0.1 * c.waves);
        EXPECT_LT(std::abs(std::remainder(f.dAxisDeg - c.axis, 180.0)), 5.0) << f.dAxisDeg;
        // The σ is the readings' own, small beside the size.
        EXPECT_GT(f.dWavefrontPvSigmaWaves, 0);
        EXPECT_LT(f.dWavefrontPvSigmaWaves, 0.05);
        // The symmetric part is what every test shares: the zone stands out of it.
        ASSERT_FALSE(a.surface.IsEmpty());
        if (c.zone) {
            EXPECT_GT(a.surface.SymmetricNm(45) - a.surface.SymmetricNm(30), 40);
        }
    }
}

TEST(MirrorVirtual, TestsOfOneOrientationAverageAndTwoTestsShowThePolishing) {
    SMirrorShape before;  // a paraboloid with a raised zone
    before.zoneErrors = {SZoneError{50, 20, 80}};
    SMirrorShape after;  // the zone polished half away
    after.zoneErrors = {SZoneError{50, 20, 40}};
    SMirrorNotebook nb = NotebookOf(before);
    Add(nb, before, 0, 1);
    Add(nb, before, 0, 2);
    Add(nb, after, 0, 3);
    Add(nb, after, 90, 4);
    const std::vector<STestReduction> r = ReduceMirrorTests(nb, ".", {});
    ASSERT_EQ(r.size(), 4u);
    for (const STestReduction& t : r) ASSERT_TRUE(t.bOk) << t.strError;

    const STestAverage avg = AverageTests({&r[0], &r[1]}, {});
    ASSERT_TRUE(avg.bOk) << avg.strError;
    EXPECT_EQ(avg.average.nRuns, 2);
    EXPECT_TRUE(avg.result.sigma.bValid);
    EXPECT_NEAR(avg.result.summary.dRmsWaves, r[0].result.summary.dRmsWaves, 0.01);
    // Turned tests differ by the astigmatism: they are not averaged.
    const STestAverage turned = AverageTests({&r[2], &r[3]}, {});
    EXPECT_FALSE(turned.bOk);
    EXPECT_NE(turned.strError.find("orientation"), std::string::npos);

    // What the session took off: about 40 nm at the zone, nothing well away from it.
    const SProfileDifference d = DifferenceOfTests(r[0].result, r[2].result);
    ASSERT_FALSE(d.radius.empty());
    double atZone = 0, far = 0;
    for (size_t i = 0; i < d.radius.size(); ++i) {
        if (std::abs(d.radius[i] - 50) < 0.5) atZone = d.nm[i];
        if (std::abs(d.radius[i] - 15) < 0.5) far = d.nm[i];
    }
    // Each surface is against its own best fit, which moves a little with the zone.
    EXPECT_NEAR(atZone - far, -40, 6);

    // Excluding a test keeps it out of the comparisons.
    ASSERT_TRUE(SetMirrorTestExcluded(nb, r[3].nId, true));
    const SMirrorAnalysis a = AnalyseMirror(nb, ".", {});
    EXPECT_EQ(a.used, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(a.astigmatism.bOk);  // one orientation left
}
