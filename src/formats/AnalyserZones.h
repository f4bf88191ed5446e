// The zone file a camera knife-edge analyser writes for one picture: a header, then one line
// per null it matched across the mirror, the null's distance from the centre on the left and
// on the right (inches and mm), the brightness there, and the mirror's centre and radius in the
// picture (pixels):
//   NULL ZONE LEFT [inches],NULL ZONE LEFT [mm],INTENSITY LEFT,NULL ZONE RIGHT [inches],
//   NULL ZONE RIGHT [mm],INTENSITY RIGHT,X [pixels],Y [pixels],RADIUS [pixels]
// (the last three also plain "X", "Y"). A picture is taken at one knife setting, so each null it
// holds is a zone read at that setting.
#pragma once

#include <string>
#include <vector>

#include "reduce/ReductionInput.h"

struct SAnalyserNull {
    int nLine = 0;
    double dLeftMm = 0.0, dRightMm = 0.0;  // distances from the centre, as given
    double dLeftIntensity = 0.0, dRightIntensity = 0.0;
    double dCenterX = 0.0, dCenterY = 0.0, dRadiusPx = 0.0;
    double Radius() const;  // mm, the mean of both sides' distances
};

// False with "line N: what is wrong"; *nulls unchanged. Inches and mm must agree.
bool ParseAnalyserZones(const std::string& text, std::vector<SAnalyserNull>* nulls, std::string* error);
bool ReadAnalyserZones(const std::string& path, std::vector<SAnalyserNull>* nulls, std::string* error);

// One picture's nulls with the knife (or stage) reading it was taken at, mm.
struct SAnalyserPicture {
    std::vector<SAnalyserNull> nulls;
    double dReading = 0.0;
};

// The zones of several pictures as one test: every null a zone at its radius with its
// picture's reading, by increasing radius; nulls at the same radius (within 0.05 mm) averaged,
// their scatter as the standard error. The mirror's numbers and kind of reading come from
// `mirror` (its zones ignored). False with the reason when fewer than three zones result.
bool AnalyserInput(const std::vector<SAnalyserPicture>& pictures, const SReductionInput& mirror,
                   SReductionInput* input, std::string* error);
