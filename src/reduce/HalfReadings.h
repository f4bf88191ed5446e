// The two halves of a test's zones reduced apart: the right half's readings and the left
// half's, each as a test of its own, and where their surfaces differ most.
#pragma once

#include <string>

#include "ReductionInput.h"
#include "ReductionResult.h"

class CLumetryDoc;

// The halves' readings at the zones' stated radii, with the document's mirror; the settings
// copied from `like` (the whole test's input). False when the test holds no halves.
bool HalfReadingsFromDocument(const CLumetryDoc& doc, const SReductionInput& like, SReductionInput* right,
                              SReductionInput* left, std::string* error);

struct SHalvesResult {
    bool bOk = false;
    std::string strError;
    SReductionInput rightInput, leftInput;
    SReductionResult right, left;
    // nm: the right half's surface minus the left's where they differ most, between the
    // innermost and the outermost zone both halves read well (a null, neither flat nor
    // uncertain); dLargestAt its radius (mm).
    double dLargestNm = 0.0;
    double dLargestAt = 0.0;
};

// The two halves' readings reduced apart and compared.
SHalvesResult ReduceHalfReadings(const SReductionInput& right, const SReductionInput& left);

SHalvesResult ReduceHalves(const CLumetryDoc& doc, const SReductionInput& like);
