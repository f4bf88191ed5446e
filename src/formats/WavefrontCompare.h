// An interferometer's wavefront held against a knife-edge reduction of the same mirror: the map
// nulled against the target conic when it is not yet, its piston, tilt and defocus removed, and
// averaged about the axis to a profile; then the difference of the two profiles over the
// annulus both cover, with its own piston and defocus removed, as an area-weighted RMS.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "WavefrontMap.h"
#include "reduce/ReductionResult.h"

struct SRadialPoint {
    double dRadius = 0.0;  // mm
    double dWaves = 0.0;   // wavefront, waves at the map's wavelength
    long nPixels = 0;
};

struct SRadialProfile {
    std::vector<SRadialPoint> points;  // by increasing radius
    double dLambdaNm = 550.0;
    double dDiameter = 0.0;             // mm, the mirror's, as the map gives it
    double dInner = 0.0, dOuter = 0.0;  // mm, the annulus the map covers
    double dRmsWaves = 0.0;     // of the map after the null, piston, tilt and defocus
    // RMS of what the profile leaves out: the map minus its profile turned about the axis
    // (astigmatism, coma, the interferogram's noise).
    double dAsymmetricRmsWaves = 0.0;
};

// False with the reason when the map holds no usable pupil, or is not nulled and gives no
// radius of curvature to null it with. An un-nulled map is nulled by twice the target conic's
// exact departure from the sphere of the same vertex radius; a map nulled against another conic
// (mapConic, as a numpy wavefront may say) is moved to the target by twice the two conics'
// difference.
bool RadialProfileOfMap(const SWavefrontMap& map, double targetConic, int bins,
                        SRadialProfile* profile, std::string* error,
                        std::optional<double> mapConic = std::nullopt);

struct SComparePoint {
    double dRadius = 0.0;      // mm
    double dOursWaves = 0.0;   // the reduction's wavefront, waves at its wavelength
    double dTheirsWaves = 0.0; // the map's profile in the same waves, same reference
};

struct SWavefrontComparison {
    std::vector<SComparePoint> points;  // across the annulus both cover
    double dInner = 0.0, dOuter = 0.0;  // mm
    double dLambdaNm = 550.0;           // the waves of every figure here
    double dRmsDifferenceWaves = 0.0;   // area-weighted, piston and defocus of the difference removed
    double dPvDifferenceWaves = 0.0;
    double dOursRmsWaves = 0.0;         // over the same annulus
    double dTheirsRmsWaves = 0.0;
    double dAsymmetricRmsWaves = 0.0;   // the map's, in these waves
};

// False with the reason when the reduction failed or is of a partial test not accepted
// (PartialTestProblem), the diameters differ by more than 2 %, or the two share too little of
// the aperture.
bool CompareWithReduction(const SReductionResult& reduction, double diameter, double lambdaNm,
                          const SRadialProfile& theirs, SWavefrontComparison* comparison,
                          std::string* error);
