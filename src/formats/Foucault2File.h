// The mirror file of Foucault2, an open-source Couder-mask reduction program: one "key=value"
// a line, keys in sorted order as its writer leaves them, a key repeated for every line of a
// value that spans lines. The mirror: Name, Diameter, HoleDiameter (mm), Focal (the focal
// length, half the radius of curvature), Conical, MovingLight (1 moving source, 0 fixed: raw
// knife readings that spread twice as far), Hx the outer edges of the zones (mm, the first zone
// starting at the hole). Then numbered items from 0: "N.Type" MirrorCouderMeasure with
// "N.Measure" the readings of every zone (mm, any zero) and optionally "N.UnmaskedHM" their
// radii, MirrorWork with "N.Work" a polishing note, MirrorComment with "N.Comment"; "N.When"
// the time in seconds since 1970. Lists are blank-separated numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reduce/ReductionInput.h"
#include "reduce/ReductionResult.h"

struct SFoucault2Measure {
    int nItem = 0;                 // its number N in the file
    int nLine = 0;                 // the line of its N.Type
    std::vector<double> readings;  // mm, one per zone
    std::vector<double> radii;     // mm, where the readings were taken ("N.UnmaskedHM"); empty: the zones'
    std::string strAspect;
    int64_t nWhen = 0;             // seconds since 1970; 0 unknown
};

struct SFoucault2Note {
    int nItem = 0;
    bool bWork = false;  // a polishing session; else a comment
    std::string strText;
    int64_t nWhen = 0;
};

struct SFoucault2File {
    std::string strName;
    double dDiameter = 0.0;      // mm
    double dHoleDiameter = 0.0;  // mm
    double dFocal = 0.0;         // mm
    double dConical = 0.0;       // the target conic
    bool bMovingLight = false;
    std::vector<double> hx;      // mm, outer edge of every zone
    std::vector<SFoucault2Measure> measures;
    std::vector<SFoucault2Note> notes;
    int nSkippedItems = 0;       // items of types that hold no readings (image sets)
};

// False with "line N: what is wrong" for a malformed file; *file unchanged.
bool ParseFoucault2(const std::string& text, SFoucault2File* file, std::string* error);
bool ReadFoucault2File(const std::string& path, SFoucault2File* file, std::string* error);

// One reduction input per measure, in the file's order: the zones between the hole and the
// edges, each at its mean radius unless the measure gives its radii, the readings of the
// file's kind, the radius of curvature twice the focal length, the file's conic as target.
std::vector<SReductionInput> Foucault2Tests(const SFoucault2File& file);

// The file's text as Foucault2 writes it.
std::string FormatFoucault2(const SFoucault2File& file);

// Tests of one mirror as a Foucault2 file: one measure each, at the radii they were taken at.
// Readings of a fixed-source knife stay knife readings (MovingLight 0); every other kind goes
// as normal intercepts (MovingLight 1), the reduction's own when `results` holds one per test.
// Zones without a null are left out of their measure, which cannot mark them: a test with one
// is refused unless its reduction over the others was accepted (bAcceptPartial). False with the
// reason then, or when the tests do not share one mirror's zones.
bool Foucault2FromTests(const std::vector<SReductionInput>& tests,
                        const std::vector<const SReductionResult*>& results,
                        const std::string& name, int64_t when, SFoucault2File* file,
                        std::string* error);
bool WriteFoucault2File(const std::string& path, const SFoucault2File& file, std::string* error);
