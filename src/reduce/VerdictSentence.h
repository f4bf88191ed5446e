// The verdict in the words mirror makers use: the largest defects named ("a raised zone at
// 45 mm, 60 nm high", "turned-down edge beyond 70 mm, 40 nm", "undercorrected by 18 %",
// "astigmatism 0.3 wave at 35°"), a turned edge or a zone found before the conic is called
// over- or undercorrected, and no "diffraction-limited" beside a failed criterion without
// naming it and saying why the two differ.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ReductionInput.h"
#include "ReductionResult.h"

enum class EDefectKind { kTurnedEdge, kZone, kConic, kAstigmatism, kHalves };

struct SDefect {
    EDefectKind eKind = EDefectKind::kZone;
    double dRadius = 0.0;   // mm: a zone's centre, where a turned edge begins
    double dHeightNm = 0.0;  // surface nm: positive raised / turned up, negative low / down
    double dPercent = 0.0;   // kConic: the correction reached, % of the target's conic
    std::string strWords;    // the defect as the sentence names it
};

// What the sentence may add from beyond one test: the astigmatism of turned tests, the two
// halves of the zones.
struct SVerdictExtras {
    bool bAstigmatism = false;
    double dAstigmatismWaves = 0.0;  // wavefront P-V
    bool bAstigmatismAxis = false;   // with its axis (three orientations or more)
    double dAstigmatismAxisDeg = 0.0;
    bool bHalves = false;
    double dHalvesNm = 0.0;      // the largest half-to-half difference of the surface
    double dHalvesAtMm = 0.0;
};

struct SVerdict {
    std::vector<SDefect> defects;  // the largest first
    // The conic of the part of the mirror inside a turned edge (or away from a zone), the one
    // the correction is judged on; the whole fit's when nothing was found.
    double dJudgedConic = 0.0;
    double dJudgedConicSigma = 0.0;
    std::string strSentence;
};

SVerdict MakeVerdict(const SReductionInput& input, const SReductionResult& result,
                     const SVerdictExtras& extras = {});
