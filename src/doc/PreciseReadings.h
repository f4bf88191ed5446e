// The precise readings of a test, kept beside the classic ones: the mirror's centre and radius
// to a fraction of a pixel, and per zone the null from a fit through the steps around its sign
// change, with its standard error.
#pragma once

#include <cstdint>

// Why a zone has no precise reading, or what to know about the one it has.
enum : uint32_t {
    kPreciseNoNull = 1u << 0,  // no sign change of the difference within the sweep: no reading
};

struct SPreciseZone {
    double dRoc = 0.0;    // mm, where the zone nulls; the classic reading's convention
    double dSigma = 0.0;  // mm, standard error of dRoc
    uint32_t nFlags = kPreciseNoNull;
    bool HasNull() const { return (nFlags & kPreciseNoNull) == 0; }
};

// The mirror disc to a fraction of a pixel, in image coordinates (x to the right, y down from
// the top row, pixel centres at whole numbers).
struct SSubpixelMirror {
    bool bValid = false;
    double dCenterX = 0.0;
    double dCenterY = 0.0;
    double dRadius = 0.0;
};
