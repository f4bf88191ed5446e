// The wavefront and the Zernike table written for the interferogram-analysis program: read
// back, fitted back, and a sphere against a paraboloid worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "FormatsTestSupport.h"
#include "formats/FormatsText.h"
#include "formats/FringeZernike.h"
#include "formats/WftFile.h"
#include "formats/ZernikeCsv.h"

namespace {

SWavefrontMap MapOf(const SReductionInput& in, const SReductionResult& r, int size = 256,
                    std::array<double, 2> astig = {0, 0}) {
    SWavefrontSettings s;
    s.nGridSize = size;
    s.astigmatism = astig;
    SWavefrontMap map;
    std::string error;
    EXPECT_TRUE(WavefrontFromReduction(in, r, s, &map, &error)) << error;
    return map;
}

TEST(WavefrontExport, FileLayoutBottomRowFirstAndTheProgramsLines) {
    SWavefrontMap m;
    m.nCols = m.nRows = 16;
    m.waves.assign(256, 0.0);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) m.At(col, row) = row * 100 + col + 1;
    m.dCenterX = m.dCenterY = 7.5;
    m.dRadiusPx = 6;
    m.dObstructionRadiusPx = 1.5;
    m.dDiameter = 150;
    m.dRoc = 2400;
    m.dLambdaNm = 550;
    const std::string text = FormatWft(m);
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 2u + 256u + 6u);
    EXPECT_EQ(lines[0], "16");  // columns
    EXPECT_EQ(lines[1], "16");  // rows
    EXPECT_EQ(lines[2], "1501");  // the bottom row's first value comes first
    EXPECT_EQ(lines[2 + 15], "1516");
    EXPECT_EQ(lines[2 + 16], "1401");
    EXPECT_EQ(lines[2 + 255], "16");  // the top row's last value comes last
    EXPECT_EQ(lines[258], "outside ellipse 7.5 7.5 6 6");
    EXPECT_EQ(lines[259], "obstruction ellipse 7.5 7.5 1.5 1.5");
    EXPECT_EQ(lines[260], "DIAM 150");
    EXPECT_EQ(lines[261], "ROC 2400");
    EXPECT_EQ(lines[262], "Lambda 550");
    EXPECT_EQ(lines[263], "Do Not use null");
    SWavefrontMap back;
    std::string error;
    ASSERT_TRUE(ParseWft(text, &back, &error)) << error;
    EXPECT_EQ(back.waves, m.waves);
    EXPECT_EQ(back.dObstructionRadiusPx, 1.5);
    EXPECT_TRUE(back.bNulled);
}

// Our surface as the interferogram program would load it: read back, and for surfaces 49
// Zernikes can describe, its Zernikes summed again over the grid within 0.001 wave RMS of it.
// A zone 40 mm wide on a 200 mm mirror is finer than the twelfth degree: the table leaves
// 0.02 wave of it out, which the wavefront file keeps.
TEST(WavefrontExport, ReadsBackAndFitsBack) {
    struct SCase {
        const char* name;
        SMirrorShape shape;
        double target, obstruction;
        std::array<double, 2> astig;
        bool bSmooth;
    };
    const SCase cases[] = {
        {"sphere against a paraboloid, 150 mm f/8", Shape(150, 2400, 0), -1, 0, {0, 0}, true},
        {"ellipse K -0.5, 200 mm f/4, obstructed", Shape(200, 1600, -0.5), -1, 50, {0, 0}, true},
        {"hyperbola against a sphere, 250 mm f/6", Shape(250, 3000, -1.3), 0, 0, {0.05, -0.03}, true},
        {"paraboloid with a raised zone", Shape(200, 2400, -1, SZoneError{60, 40, 60}), -1, 0, {0, 0}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SReductionInput in;
        const SReductionResult r = ExactReduction(c.shape, c.target, c.obstruction, &in);
        ASSERT_TRUE(r.bOk) << r.strError;
        const SWavefrontMap map = MapOf(in, r, 256, c.astig);
        SWavefrontMap back;
        std::string error;
        ASSERT_TRUE(ParseWft(FormatWft(map), &back, &error)) << error;
        ASSERT_EQ(back.waves.size(), map.waves.size());
        double worst = 0;
        for (size_t i = 0; i < map.waves.size(); ++i) worst = std::max(worst, std::abs(back.waves[i] - map.waves[i]));
        EXPECT_LT(worst, 1e-8);
        EXPECT_DOUBLE_EQ(back.dRadiusPx, map.dRadiusPx);
        EXPECT_NEAR(back.dDiameter, in.dDiameter, 1e-9);
        EXPECT_NEAR(back.dRoc, r.summary.dRoc, 1e-5);

        const std::vector<double> z = FitFringeZernikes(back);
        ASSERT_EQ(z.size(), static_cast<size_t>(kFringeTerms));
        std::vector<SZernikeRow> rows;
        ASSERT_TRUE(ParseZernikeCsv(FormatZernikeCsv({{"mirror.lum", z}}), &rows, &error)) << error;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].strName, "mirror.lum");
        const double residual = FringeFitResidualRms(back, rows[0].coefficients);
        if (c.bSmooth)
            EXPECT_LE(residual, 0.001);
        else
            EXPECT_GT(residual, 0.01);
        EXPECT_NEAR(rows[0].coefficients[4], c.astig[0], 2e-4);
        EXPECT_NEAR(rows[0].coefficients[5], c.astig[1], 2e-4);
    }
}

// A sphere of radius R tested against the paraboloid of the same vertex: its sag exceeds the
// paraboloid's h^2 / 2R by h^4 / 8R^3 + h^6 / 16R^5 + ..., the wavefront by twice that. With
// rho = h / H, rho^4 = Z8 / 6 + Z3 / 2 + 1 / 3 and rho^6 = Z15 / 20 + (3/2) rho^4 - (3/5) rho^2
// + 1/20, so the spherical terms are c8 = A4 / 6 + A6 / 4 and c15 = A6 / 20 with
// A4 = H^4 / (4 R^3 lambda) and A6 = H^6 / (8 R^5 lambda). The reduction removes the best-fit
// a + b h^2 over the disc, which is what projects out Z0 and Z3: the defocus term is 0.
TEST(WavefrontExport, SphereAgainstParaboloidHasTheSphericalTermsWorkedOutByHand) {
    const double D = 150, R = 1200, lambda = 550e-6;  // f/4, so that the sixth order shows
    const double H = D / 2;
    const double a4 = std::pow(H, 4) / (4 * std::pow(R, 3) * lambda);
    const double a6 = std::pow(H, 6) / (8 * std::pow(R, 5) * lambda);
    const double c8 = a4 / 6 + a6 / 4, c15 = a6 / 20;
    SReductionInput in;
    const SReductionResult r = ExactReduction(Shape(D, R, 0), -1, 0, &in);
    ASSERT_TRUE(r.bOk) << r.strError;
    const std::vector<double> z = FitFringeZernikes(MapOf(in, r, 512));
    ASSERT_EQ(z.size(), static_cast<size_t>(kFringeTerms));
    EXPECT_NEAR(z[8], c8, 2e-3 * c8);
    EXPECT_NEAR(z[15], c15, 0.02 * c15 + 2e-4);
    EXPECT_NEAR(z[3], 0.0, 2e-4);
    EXPECT_NEAR(z[0], 0.0, 2e-4);
    for (int t : {1, 2, 4, 5, 6, 7}) EXPECT_NEAR(z[t], 0.0, 1e-6) << "term " << t;
    // The RMS of the term alone, c / sqrt(w) with w = 5, is nearly the whole wavefront's.
    EXPECT_NEAR(z[8] / std::sqrt(FringeRmsWeight(8)), r.summary.dRmsWaves, 0.01 * r.summary.dRmsWaves);
}

TEST(WavefrontExport, ZernikeTableHeaderAndRowsAsTheProgramWritesThem) {
    const std::string text = FormatZernikeCsv({{"a/one.wft", std::vector<double>(49, 0.5)},
                                               {"b, two", std::vector<double>(49, -1e-3)}});
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind(",Piston,X Tilt,Y Tilt,Defocus,X Astig,Y Astig,X Coma,Y Coma,Spherical,", 0), 0u);
    EXPECT_EQ(SplitTrimmed(lines[0], ',').size(), 50u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(SplitTrimmed(lines[2], ',').size(), 50u);
    EXPECT_EQ(lines[3].substr(0, 7), "b  two,");  // a comma in the name would shift the terms
    // The program appends: a second header and more rows read as well.
    std::vector<SZernikeRow> rows;
    std::string error;
    ASSERT_TRUE(ParseZernikeCsv(text + text, &rows, &error)) << error;
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_FALSE(ParseZernikeCsv(text + "x,1,oops\n", &rows, &error));
    EXPECT_NE(error.find("line 5"), std::string::npos) << error;
}

TEST(WavefrontExport, RefusesWhatItCannotWrite) {
    SReductionInput in;
    const SReductionResult r = ExactReduction(Shape(150, 2400, -1), -1, 0, &in);
    SWavefrontSettings s;
    SWavefrontMap map;
    std::string error;
    s.nGridSize = 8;
    EXPECT_FALSE(WavefrontFromReduction(in, r, s, &map, &error));
    EXPECT_NE(error.find("grid size"), std::string::npos);
    SReductionResult failed;
    failed.strError = "fewer than three zones";
    s.nGridSize = 64;
    EXPECT_FALSE(WavefrontFromReduction(in, failed, s, &map, &error));
    EXPECT_NE(error.find("fewer than three zones"), std::string::npos);
    // A partial test has no measured surface beside its missing zones, and a wavefront file
    // cannot say so: none until the reduction over the others is accepted.
    SReductionInput partial = in;
    partial.zones[38].bHasNull = partial.zones[39].bHasNull = false;
    EXPECT_FALSE(WavefrontFromReduction(partial, ReduceZones(partial), s, &map, &error));
    EXPECT_NE(error.find("zones 38, 39 have no null"), std::string::npos) << error;
    partial.bAcceptPartial = true;
    EXPECT_TRUE(WavefrontFromReduction(partial, ReduceZones(partial), s, &map, &error)) << error;
}

}  // namespace
