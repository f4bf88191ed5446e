// The complete zone table for spreadsheets, beside the classic two-column CSV: one zone a row
// with the radius the reduction used, the classic and the precise reading with its standard
// error and flags, what the target conic reads there, the surface error and the Couder ratio.
// A field that was not measured stays empty. CR LF line ends as the classic CSV; with decimal
// commas the separator is ';'.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "reduce/ReductionInput.h"
#include "reduce/ReductionResult.h"

class CLumetryDoc;

struct SCompleteRow {
    double dRadius = 0.0;   // mm, where the reduction took the zone
    double dClassic = NAN;  // mm, the classic reading; NaN when there is none
    double dPrecise = NAN;  // mm
    double dSigma = NAN;    // mm, of the precise reading (or of the reading given)
    std::string strFlags;   // blank-separated names: no-null, few-steps, ...
    double dTarget = NAN;   // mm, the target conic's reading there
    double dSurfaceNm = NAN;
    double dCouderRatio = NAN;
};

extern const char* const kCompleteCsvHeader;

// The rows of an evaluated test with its reduction (one row per zone, the reduction's zones in
// the document's order). A failed reduction leaves the reduction's columns empty.
std::vector<SCompleteRow> CompleteRowsFromDocument(const CLumetryDoc& doc, const SReductionResult& reduction);
// The rows of readings from any other source: the reading as the precise column.
std::vector<SCompleteRow> CompleteRowsFromReduction(const SReductionInput& input, const SReductionResult& reduction);

std::string FormatCompleteCsv(const std::vector<SCompleteRow>& rows, bool decimalComma);
bool WriteCompleteCsv(const std::string& path, const std::vector<SCompleteRow>& rows, bool decimalComma,
                      std::string* error);
