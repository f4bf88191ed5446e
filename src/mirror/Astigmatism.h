// Astigmatism from turned tests. Along the horizontal diameter a term a·ρ²·cos 2(θ − θa) of the
// surface changes the radius of curvature the knife reads by −2R²a·cos 2(θ − θa); the mirror
// turned by φ on the stand brings its axis to θa + φ, so the tests' best-fit radii follow
//   R(φ) = A + B cos 2φ + C sin 2φ,  B = −2R²a cos 2θa,  C = 2R²a sin 2θa.
// Three or more orientations (distinct modulo 180 degrees, where cos 2φ repeats) give a and θa
// by least squares; two give only a lower bound of the size (the axis is not determined: a
// mirror whose axis lies between them shows no difference).
#pragma once

#include <string>
#include <vector>

struct SOrientedRoc {
    double dOrientationDeg = 0.0;  // the mirror's mark on the stand
    double dRoc = 0.0;             // mm, the test's best-fit radius of curvature
    double dSigma = 0.0;           // mm, its standard error; 0 when not known
};

struct SAstigmatismFit {
    bool bOk = false;
    std::string strError;
    int nTests = 0;
    int nOrientations = 0;          // distinct modulo 180 degrees
    bool bAxisDetermined = false;   // three or more orientations
    double dMeanRoc = 0.0;          // mm, A
    double dCoefficient = 0.0;      // a, mm^-1; with two orientations the least a can be
    double dCoefficientSigma = 0.0;
    double dSurfacePvNm = 0.0;      // 2|a|H², nm
    double dSurfacePvSigmaNm = 0.0;
    double dWavefrontPvWaves = 0.0;  // 4|a|H² / λ
    double dWavefrontPvSigmaWaves = 0.0;
    double dAxisDeg = 0.0;          // θa on the mirror, 0 up to 180, where the surface is highest
    double dAxisSigmaDeg = 0.0;
    // The σ figures are NaN (not known) when the tests carry no standard errors of their radii
    // and are no more than the fit's parameters, so that no scatter shows either.
    // mm: the radii's scatter about the fit (NaN, none seen, with as many tests as parameters)
    // and whether it entered the σ (it does when it exceeds the tests' own standard errors).
    double dResidualRms = 0.0;
    bool bSigmaFromScatter = false;
};

// `diameter` mm, `wavelengthNm` for the size in waves. Needs two tests at least, at two
// orientations.
SAstigmatismFit FitAstigmatism(const std::vector<SOrientedRoc>& tests, double diameter, double wavelengthNm);
