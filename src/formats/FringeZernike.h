// The Fringe (Wyant-Creath) Zernike polynomials, 0-based, not normalised, the set
// interferogram-analysis programs exchange: 0 piston, 1-2 tilt, 3 defocus, 4-5 astigmatism,
// 6-7 coma, 8 spherical, 15 second and 24 third spherical, up to 48. A term of coefficient c
// has the RMS c / sqrt(w) over the unit disc.
#pragma once

#include <string>
#include <vector>

#include "WavefrontMap.h"

constexpr int kFringeTerms = 49;

struct SFringeTerm {
    int nRadial;     // the radial degree
    int nAzimuthal;  // m >= 0
    bool bSine;      // sin(m theta) instead of cos(m theta)
};

// The term's orders; index 0 .. kFringeTerms - 1.
SFringeTerm FringeTerm(int index);
// The term at polar pupil coordinates (rho <= 1, theta from +x towards +y).
double FringeZernike(int index, double rho, double theta);
// All kFringeTerms terms at once.
void FringeZernikes(double rho, double theta, double* terms);
// w of the RMS c / sqrt(w): (n + 1) for m = 0, 2 (n + 1) otherwise.
double FringeRmsWeight(int index);

// Least-squares coefficients of the first `terms` terms over the map's pupil pixels that hold
// data, in the map's own axes (x right, y down): what the interferogram-analysis program fits
// to the same grid. Empty when fewer pixels than terms hold data.
std::vector<double> FitFringeZernikes(const SWavefrontMap& map, int terms = kFringeTerms);
// The RMS (waves) over the pupil pixels with data of the map minus the Zernike sum.
double FringeFitResidualRms(const SWavefrontMap& map, const std::vector<double>& coefficients);
