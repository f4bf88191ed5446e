// A wavefront saved by numpy as an .npz archive (a ZIP of .npy arrays) under the keys
//   wf        the wavefront in waves at ref_wvl, a 2-D array, NaN where there is no data
//   ref_wvl   the wavelength: nm (a value below 10 is taken as micrometres)
//   dia       the mirror's diameter, mm
//   roc       its radius of curvature, mm (0 or absent: not known)
//   obsc      the central obstruction's diameter, mm (a value below 1: a fraction of dia)
//   null      true when wf is already nulled against the conic (absent: nulled)
//   conic     the conic constant it is nulled against (absent: the target's)
// Rows run top to bottom as numpy shows an image. Without NaN anywhere the pupil is the circle
// inscribed in the array; otherwise it is the circle about the finite values' centroid whose
// area (less the obstruction's) they cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WavefrontMap.h"

struct SNpzWavefront {
    SWavefrontMap map;
    std::optional<double> conic;  // the file's, when it gives one
};

bool ParseNpzWavefront(const std::vector<uint8_t>& bytes, SNpzWavefront* wavefront,
                       std::string* error);
// Reads at most 256 MiB; errors name the file.
bool ReadNpzWavefront(const std::string& path, SNpzWavefront* wavefront, std::string* error);
