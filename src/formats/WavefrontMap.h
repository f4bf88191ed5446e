// A wavefront sampled on a square grid as interferogram-analysis programs hold it: waves of
// the wavefront at a wavelength, a circular pupil with an optional central obstruction, and the
// mirror's numbers. Rows run top to bottom of the picture (the first row is the top one), x to
// the right and y down, pixel centres at whole numbers, the convention of the programs' own
// outlines; the .wft file stores the rows bottom first.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "reduce/ReductionInput.h"
#include "reduce/ReductionResult.h"

struct SWavefrontMap {
    int nCols = 0;
    int nRows = 0;
    // Waves of the wavefront at dLambdaNm, row by row from the top; 0 where there is no data
    // (outside the pupil, inside the obstruction), which is what the readers take as none.
    std::vector<double> waves;
    double dCenterX = 0.0;             // px, the pupil's centre
    double dCenterY = 0.0;             // px
    double dRadiusPx = 0.0;            // px, the pupil's (the mirror's) radius
    double dObstructionRadiusPx = 0.0; // px, 0 without an obstruction
    double dDiameter = 0.0;            // mm, the mirror's
    double dRoc = 0.0;                 // mm
    double dLambdaNm = 550.0;
    // The wavefront is already taken against the target conic (the .wft line "Do Not use
    // null"); false: it is taken against a sphere and still holds the conic's own aberration.
    bool bNulled = true;

    double At(int col, int row) const { return waves[static_cast<size_t>(row) * nCols + col]; }
    double& At(int col, int row) { return waves[static_cast<size_t>(row) * nCols + col]; }
    // Pupil coordinates of a pixel: x to the right, y down, 1 at the pupil's edge.
    double PupilX(int col) const { return (col - dCenterX) / dRadiusPx; }
    double PupilY(int row) const { return (row - dCenterY) / dRadiusPx; }
    // The pixel lies in the pupil, outside the obstruction.
    bool InPupil(int col, int row) const;
};

struct SWavefrontSettings {
    int nGridSize = 256;  // columns and rows
    // Astigmatism to add, as the Fringe coefficients Z4 (x) and Z5 (y) in waves: the profile of
    // a zonal reduction is rotationally symmetric and knows none of its own.
    std::array<double, 2> astigmatism{0.0, 0.0};
};

// Grid sizes a wavefront file of this program may have.
constexpr int kMinWavefrontGrid = 16;
constexpr int kMaxWavefrontGrid = 4096;

// Nothing when the reduction is a verdict; else why no surface of it may leave the program: a
// test with zones without a null, not accepted over the others (VerdictIsFinal), has no
// measured surface beside the missing zones, and a wavefront file cannot say "incomplete".
std::optional<std::string> PartialTestProblem(const SReductionSummary& summary);

// The surface of a reduction as a wavefront map: the profile against the best-fit target
// conic turned about the axis (interpolated between its samples), twice the surface error in
// waves at the reduction's wavelength, nulled. False with the reason when the reduction failed,
// is of a partial test not accepted (PartialTestProblem) or the grid size is outside
// kMinWavefrontGrid .. kMaxWavefrontGrid.
bool WavefrontFromReduction(const SReductionInput& input, const SReductionResult& result,
                            const SWavefrontSettings& settings, SWavefrontMap* map,
                            std::string* error);

// The profile's wavefront (waves) at radius h (mm), linear between its samples; NaN outside.
double ProfileWavesAt(const std::vector<SProfileSample>& profile, double h);
