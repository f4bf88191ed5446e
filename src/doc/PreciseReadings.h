// The precise readings of a test, kept beside the classic ones: the mirror's centre and radius
// to a fraction of a pixel, and per zone the null from a fit through the steps around its sign
// change, with its standard error.
#pragma once

#include <cstddef>
#include <cstdint>

// Why a zone has no precise reading, or what to know about the one it has. Every reason for
// having no reading sets kPreciseNoNull as well, so HasNull() alone decides whether dRoc and
// dSigma are a measurement.
enum : uint32_t {
    kPreciseNoNull = 1u << 0,  // no sign change of the difference within the sweep: no reading
    kPreciseOffImage = 1u << 1,      // the zone's circle reaches past the picture: no reading
    kPreciseNullBefore = 1u << 2,    // no reading; the null lies before the sweep's first step
    kPreciseNullBeyond = 1u << 3,    // no reading; the null lies beyond the sweep's last step
    kPreciseFewSteps = 1u << 4,      // only the two steps around the sign change were in the
                                     // linear range: dSigma is half their distance, a bound
    kPreciseSeveralNulls = 1u << 5,  // the difference changes sign in separate places; the
                                     // reading is the best-determined of them
    kPreciseFlatNull = 1u << 6,      // the difference stays at zero over several steps around
                                     // the null (the knife lights or darkens the whole zone
                                     // there, a narrow slit): dSigma covers that stretch
    kPreciseRefined = 1u << 7,       // the refinement after the sweep revisited the zone
    kPreciseBeyondPlan = 1u << 8,    // the null lies outside the sweep's range: the
                                     // refinement found it past an end of the planned sweep
    kPreciseUncertain = 1u << 9,     // dSigma stays above the refinement's target (0.005 mm):
                                     // the test could not place this null well
};
// The flags the precise block (ZPRC) of a file may hold; the later ones travel in the
// refinement block (ZREF), which earlier versions of the program pass over.
constexpr uint32_t kPreciseKnownFlags = (1u << 7) - 1;
constexpr uint32_t kPreciseAllFlags = (1u << 10) - 1;

struct SPreciseZone {
    double dRoc = 0.0;    // mm, where the zone nulls; the classic reading's convention
    double dSigma = 0.0;  // mm, standard error of dRoc
    uint32_t nFlags = kPreciseNoNull;
    bool HasNull() const { return (nFlags & kPreciseNoNull) == 0; }
};

// How far the ROC positions of a sweep reach, mm: the largest standard error a precise reading
// can have and still say where in the sweep the zone nulls.
inline double SweepSpan(const double* roc, size_t steps) {
    double lo = 0.0, hi = 0.0;
    for (size_t s = 0; s < steps; ++s) {
        if (s == 0 || roc[s] < lo) lo = roc[s];
        if (s == 0 || roc[s] > hi) hi = roc[s];
    }
    return hi - lo;
}
// Whether a standard error of sigma still places a null within a sweep of that span (ROC
// positions that differ in their last bits count as the span they were meant to be).
inline bool WithinSweep(double sigma, double span) { return sigma <= span * (1 + 1e-9); }

// The mirror disc to a fraction of a pixel, in image coordinates (x to the right, y down from
// the top row, pixel centres at whole numbers).
struct SSubpixelMirror {
    bool bValid = false;
    double dCenterX = 0.0;
    double dCenterY = 0.0;
    double dRadius = 0.0;
};
