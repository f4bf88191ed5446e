// How a camera's 12- or 16-bit counts become the 8-bit levels the imaging core measures. A
// fixed window, the same for every frame of a test (a window that followed each frame would
// change the very brightness the test holds), mapped linearly onto 0..255. The fraction of a
// level that rounding would drop is dithered instead: each sample adds a pseudo-random fraction
// before it is cut to a whole level, so the average of many pixels keeps the camera's finer
// steps. Without it every pixel of a zone would fall on the same side of a level boundary, and
// near a zone's null, where the two halves differ by less than one level, the difference would
// read exactly zero over a band of ROC positions.
#pragma once

#include <cstdint>
#include <string>

#include "FitsFrame.h"
#include "sim/GreyDib.h"

struct SLevelWindow {
    uint32_t nBlack = 0;      // camera count shown as level 0
    uint32_t nWhite = 65535;  // camera count shown as level 255
    bool bDither = true;

    // The full range of a camera with this many bits a sample.
    static SLevelWindow FullRange(int bits);
    // "camera counts 0..4095 shown as levels 0..255 (16.06 counts a level), dithered"
    std::string Describe() const;
    bool Valid() const { return nWhite > nBlack; }
};

// Fills the 24-bit frame DIB from the raw frame: mono to grey, colour to BGR. 8-bit frames go
// through unchanged whatever the window. False for an unusable window or frame.
bool ScaleToDib(const SRawFrame& frame, const SLevelWindow& window, uint32_t seed, CGreyDib& dib);
