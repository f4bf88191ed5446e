// The knife-edge test's own limit, diffraction: the slit's image is w wide in the knife plane,
// so the picture at a point of the mirror is formed from the light within about
// b = wavelength x R / w of it across the edge (13 mm for a 0.1 mm slit on a 150 mm f/8 mirror).
// A zone's null then moves with the readings of the zones around it, and near the rim with the
// rim's bright diffraction ring: by up to a twentieth of b times how fast the readings change
// from zone to zone within b of it, in either direction, and swinging with where the knife
// stands across the beam. On the virtual stand rendered by wave optics the largest such error
// of a zone, over mirrors of 100 to 400 mm at f/4 to f/10 and slits of 0.05 to 0.2 mm, stays
// below three times 0.12 b |dR/dh|, the standard error given here.
#pragma once

#include <vector>

// The tester's optics as the program knows them; a slit width of 0 is not known, and the
// readings then carry no diffraction term.
struct STesterOptics {
    double dSlitWidth = 0.0;        // mm, the slit's width across the knife edge
    double dWavelengthNm = 550.0;   // the light's, as the reduction takes it
    bool Known() const { return dSlitWidth > 0 && dWavelengthNm > 0; }
};

// b = wavelength x roc / slit width, mm.
double KnifeBlur(double roc, const STesterOptics& optics);

// Per zone the standard error (mm) that diffraction adds to its precise reading: 0.12 b times
// the steepest change of the readings (mm of reading per mm of radius) between neighbouring
// zones within b of the zone, or between the zone and the rim's nearest pair. A change counts
// only beyond twice the two readings' own standard error (`sigmas`, without this term), so noisy
// readings do not pass for a steep figure. `readings` holds NaN for zones without a reading
// (their term is 0). Radii in mm, ascending.
std::vector<double> DiffractionSigmas(const std::vector<double>& radii,
                                      const std::vector<double>& readings,
                                      const std::vector<double>& sigmas, double roc,
                                      const STesterOptics& optics);
