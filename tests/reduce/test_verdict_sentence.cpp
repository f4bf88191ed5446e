// The verdict in words on mirrors read exactly: each kind of defect named as mirror makers
// name it, a turned edge or a zone found before the conic is blamed, and no
// "diffraction-limited" beside a failed criterion or on a test with zones missing. Where to
// polish: the least removal that reaches the target.
#include <gtest/gtest.h>

#include <cmath>

#include "ReduceTestSupport.h"
#include "doc/PreciseReadings.h"
#include "reduce/PolishAdvice.h"
#include "reduce/VerdictSentence.h"
#include "reduce/ZonalReduction.h"

namespace {

SReductionInput Exact(const SMirrorShape& shape) {
    SReductionInput in = ExactInput(shape, 40, 20, EExactTester::kMoving, shape.dRoc);
    in.nProfileSamples = 201;
    return in;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(VerdictSentence, NamesEachDefectAsMirrorMakersDo) {
    SMirrorShape edge = Shape(150, 2400, -1);
    edge.zoneErrors = {SZoneError{75, 6, -100}};  // turned down beyond 72 mm
    SMirrorShape edgeUnder = Shape(150, 2400, -0.8);
    edgeUnder.zoneErrors = {SZoneError{75, 10, -40}};
    struct Case {
        SMirrorShape shape;
        EDefectKind first;
        std::vector<std::string> says, never;
    } cases[] = {
        {edge, EDefectKind::kTurnedEdge, {"Turned-down edge beyond 72 mm"}, {"overcorrected", "undercorrected", "zone at"}},
        {edgeUnder, EDefectKind::kTurnedEdge, {"Turned-down edge beyond 7", "undercorrected by 20 % inside it"}, {"overcorrected"}},
        {Shape(150, 2400, -1, SZoneError{50, 20, 100}), EDefectKind::kZone, {"A raised zone at 50 mm, 9"}, {"edge", "corrected"}},
        {Shape(150, 2400, -1, SZoneError{40, 10, -50}), EDefectKind::kZone, {"A depressed zone at 40 mm, 4"}, {"edge"}},
        {Shape(150, 2400, -0.82), EDefectKind::kConic, {"Undercorrected by 18 %", "diffraction-limited"}, {"zone at", "edge"}},
        {Shape(150, 2400, -1.2), EDefectKind::kConic, {"Overcorrected by 20 %"}, {"zone at", "edge"}},
    };
    for (const Case& c : cases) {
        const SReductionInput in = Exact(c.shape);
        const SReductionResult r = ReduceZones(in);
        ASSERT_TRUE(r.bOk) << r.strError;
        const SVerdict v = MakeVerdict(in, r);
        SCOPED_TRACE(v.strSentence);
        ASSERT_FALSE(v.defects.empty());
        EXPECT_EQ(v.defects.front().eKind, c.first);
        for (const std::string& s : c.says) EXPECT_TRUE(Has(v.strSentence, s)) << s;
        for (const std::string& s : c.never) EXPECT_FALSE(Has(v.strSentence, s)) << s;
    }
    // The whole mirror's conic fit calls the turned edge overcorrection; the verdict does not.
    const SReductionInput in = Exact(edge);
    const SReductionResult r = ReduceZones(in);
    EXPECT_LT(r.summary.dConic, -1.1);
    EXPECT_NEAR(MakeVerdict(in, r).dJudgedConic, -1.0, 0.05);
    // A perfect paraboloid: nothing to name.
    const SReductionInput good = Exact(Shape(150, 2400, -1));
    const SVerdict v = MakeVerdict(good, ReduceZones(good));
    EXPECT_TRUE(v.defects.empty());
    EXPECT_TRUE(Has(v.strSentence, "diffraction-limited, and every zone within the Millies-Lacroix band")) << v.strSentence;
}

// Never "diffraction-limited" beside a failed criterion or with zones missing; the failed
// criterion is named with why the two differ.
TEST(VerdictSentence, SaysWhichCriterionFailsAndNeverPassesAnIncompleteTest) {
    SMirrorShape edge = Shape(150, 2400, -1);
    edge.zoneErrors = {SZoneError{75, 6, -100}};
    const SReductionInput in = Exact(edge);
    const SReductionResult r = ReduceZones(in);
    ASSERT_GE(r.summary.dStrehl, 0.8);
    ASSERT_FALSE(r.summary.bMilliesLacroixPass);
    std::string s = MakeVerdict(in, r).strSentence;
    EXPECT_TRUE(Has(s, "meets the Mar\u00e9chal bound of 0.80, but")) << s;
    EXPECT_TRUE(Has(s, "outside the Millies-Lacroix band")) << s;
    EXPECT_TRUE(Has(s, "not diffraction-limited by every criterion")) << s;
    EXPECT_FALSE(Has(s, ": diffraction-limited")) << s;
    // The edge is what no shift of the band brings in with the rest: the edge's zones are named,
    // not the whole mirror that the Couder reference, balanced on the edge, pushes out.
    EXPECT_FALSE(Has(s, "of 40 zones lie outside")) << s;
    EXPECT_TRUE(Has(s, "zones 38, 39 lie outside the Millies-Lacroix band")) << s;

    // The band met only once the zones' bands are widened by twice their standard errors: a
    // pass that leans on readings the test could not place well is said to be one, and is no
    // "diffraction-limited". Zone 39 reads 0.5 mm long, nearly three of its half-widths (0.17
    // mm) and beyond what a shift can take up without pushing its neighbours out; 2σ is 0.4.
    SReductionInput leaning = Exact(Shape(150, 2400, -1));
    for (SZoneReading& z : leaning.zones) z.dSigma = 1e-4;
    leaning.zones[39].dReading += 0.5;
    leaning.zones[39].dSigma = 0.2;
    const SReductionResult lr = ReduceZones(leaning);
    ASSERT_TRUE(lr.summary.bMilliesLacroixPass);
    ASSERT_FALSE(lr.summary.bMilliesLacroixStrict);
    s = MakeVerdict(leaning, lr).strSentence;
    EXPECT_TRUE(Has(s, "the Millies-Lacroix band is met only within the readings' errors: zone 39 lies outside it"))
        << s;
    EXPECT_FALSE(Has(s, ": diffraction-limited")) << s;
    EXPECT_FALSE(Has(s, "every zone within the Millies-Lacroix band")) << s;

    SReductionInput partial = Exact(Shape(150, 2400, -1));
    partial.zones[38].bHasNull = partial.zones[39].bHasNull = false;
    const SReductionResult pr = ReduceZones(partial);
    ASSERT_TRUE(pr.bOk);
    s = MakeVerdict(partial, pr).strSentence;
    EXPECT_TRUE(Has(s, "Incomplete: zones 38, 39 have no null")) << s;
    EXPECT_TRUE(Has(s, "no pass")) << s;
    EXPECT_FALSE(Has(s, "diffraction-limited")) << s;

    // Astigmatism and the halves from beyond the test, in the same words.
    SVerdictExtras extras;
    extras.bAstigmatism = extras.bAstigmatismAxis = true;
    extras.dAstigmatismWaves = 0.3;
    extras.dAstigmatismAxisDeg = 35;
    extras.bHalves = true;
    extras.dHalvesNm = -24;
    extras.dHalvesAtMm = 50;
    const SReductionInput good = Exact(Shape(150, 2400, -1));
    s = MakeVerdict(good, ReduceZones(good), extras).strSentence;
    EXPECT_TRUE(Has(s, "Astigmatism 0.30 wave at 35\u00b0 and the two halves differ by 24 nm at 50 mm.")) << s;
    // The one diameter's Strehl ratio knows nothing of the astigmatism; the verdict does: 0.5
    // wave P-V is 0.10 wave RMS, Strehl about 0.66.
    extras.dAstigmatismWaves = 0.5;
    s = MakeVerdict(good, ReduceZones(good), extras).strSentence;
    EXPECT_TRUE(Has(s, "along the tested diameter, about 0.6")) << s;
    EXPECT_TRUE(Has(s, "short of the Mar\u00e9chal bound")) << s;
    EXPECT_FALSE(Has(s, "diffraction-limited")) << s;
    // Two orientations give only the least size: the Strehl ratio with it is a bound from above,
    // and a good one calls nothing diffraction-limited until a third orientation has been tried.
    extras.bAstigmatismAxis = false;
    extras.bHalves = false;
    extras.dAstigmatismWaves = 0.1;
    s = MakeVerdict(good, ReduceZones(good), extras).strSentence;
    EXPECT_TRUE(Has(s, "Astigmatism 0.10 wave (at least; its axis not determined)")) << s;
    EXPECT_TRUE(Has(s, "along the tested diameter, at most 0.9")) << s;
    EXPECT_TRUE(Has(s, "a test at a third orientation")) << s;
    EXPECT_FALSE(Has(s, "diffraction-limited,")) << s;
    EXPECT_FALSE(Has(s, "every zone within the Millies-Lacroix band")) << s;
}

TEST(PolishAdvice, TheLeastRemovalReachesTheTarget) {
    // A raised zone: the glass to remove is the zone itself, nothing well away from it.
    const SReductionInput in = Exact(Shape(150, 2400, -1, SZoneError{50, 20, 100}));
    const SReductionResult r = ReduceZones(in);
    const SPolishAdvice a = AdvisePolishing(in, r);
    ASSERT_TRUE(a.bOk);
    EXPECT_NEAR(a.dMostRemoveAt, 50, 1.5);
    EXPECT_NEAR(a.dMostRemoveNm, 100, 8);
    for (size_t i = 0; i < a.radius.size(); ++i) {
        EXPECT_GE(a.removeNm[i], 0);
        if (std::abs(a.radius[i] - 50) > 12) {
            EXPECT_LT(a.removeNm[i], 8) << a.radius[i];
        }
    }
    ASSERT_EQ(a.zones.size(), 40u);
    for (const SPolishZone& z : a.zones) EXPECT_NEAR(z.dHeightNm, r.zones[&z - a.zones.data()].dSurfaceNm, 1e-12);
    // The least removal, never a deeper cut than taking the surface down to its lowest point,
    // and the surface minus the removal is a + b h² (the target at some depth and radius).
    double lo = INFINITY, hi = -INFINITY;
    for (const SProfileSample& p : r.profile) {
        lo = std::min(lo, p.dSurfaceNm);
        hi = std::max(hi, p.dSurfaceNm);
    }
    EXPECT_LE(a.dMostRemoveNm, hi - lo + 1e-9);
    // Percentage of correction: the conic over the target's.
    const SReductionInput under = Exact(Shape(150, 2400, -0.82));
    EXPECT_NEAR(AdvisePolishing(under, ReduceZones(under)).dCorrectionPercent, 82, 0.1);
    // An undercorrected mirror stands high at the centre and the rim against the paraboloid
    // that fits it best, low at 70 % of the radius: the glass comes off the centre and the rim.
    const SPolishAdvice ua = AdvisePolishing(under, ReduceZones(under));
    size_t at70 = 0;
    for (size_t i = 0; i < ua.radius.size(); ++i)
        if (std::abs(ua.radius[i] - 53) < std::abs(ua.radius[at70] - 53)) at70 = i;
    EXPECT_LT(ua.removeNm[at70], 1);
    EXPECT_GT(ua.removeNm.front(), 5);
    EXPECT_GT(ua.removeNm.back(), 5);
}

// Zones read on flat or uncertain nulls (a slit too narrow for a fast mirror's inner zones) read
// short by their own error, which no mirror has: the fits that look for an edge or a zone leave
// them out, and a perfect paraboloid is not given a turned edge for them (a 400 mm f/4 with a
// 0.02 mm slit was said to have "a turned-up edge beyond 172 mm, 18 nm").
TEST(VerdictSentence, FlatOrUncertainNullsNameNoDefect) {
    SReductionInput in = ExactInput(Shape(400, 3200, -1), 10, 20, EExactTester::kMoving, 3200);
    in.nProfileSamples = 201;
    const double off[] = {-0.17, -0.11, -0.09};
    for (size_t k = 0; k < 3; ++k) {
        in.zones[k].dReading += off[k];
        in.zones[k].nFlags = kPreciseFlatNull | kPreciseRefined | kPreciseUncertain;
    }
    const SReductionResult r = ReduceZones(in);
    ASSERT_TRUE(r.bOk) << r.strError;
    const SVerdict v = MakeVerdict(in, r);
    EXPECT_FALSE(Has(v.strSentence, "edge beyond")) << v.strSentence;
    EXPECT_TRUE(v.defects.empty()) << v.strSentence;
    EXPECT_FALSE(Has(v.strSentence, "zone at")) << v.strSentence;
}
