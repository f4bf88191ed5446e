// Readings taken by hand, as the readings editor holds them: the mirror, the tester, the zones
// by their edges or radii, and one or more readings per zone, all in the unit the user types.
// Several readings of a zone are averaged; their scatter over the square root of their count
// is the standard error of the mean.
#pragma once

#include <string>
#include <vector>

#include "LengthUnit.h"
#include "reduce/ReductionInput.h"

struct SHandMirror {
    double dDiameter = 0.0;     // in the unit
    double dObstruction = 0.0;  // diameter, in the unit
    double dRoc = 0.0;          // in the unit; 0: not known (the readings must then be distances)
    EReadingKind eKind = EReadingKind::kNormalIntercept;
    bool bEdges = true;         // zones by their edges; else by their radii
    EZoneRadius eRule = EZoneRadius::kMean;
    ELengthUnit eUnit = ELengthUnit::kMillimetre;
    double dTargetConic = -1.0;
    double dWavelengthNm = 550.0;
};

struct SHandRow {
    double dInner = 0.0, dOuter = 0.0;  // with edges, in the unit
    double dRadius = 0.0;               // with radii
    std::vector<double> readings;       // in the unit; empty: the zone gave no null
};

struct SHandSession {
    SHandMirror mirror;
    std::vector<SHandRow> rows;
};

// The reduction's input in mm. False with "zone N: what is wrong" or the mirror's fault.
bool HandSessionInput(const SHandSession& session, SReductionInput* input, std::string* error);

// Rows pasted from a spreadsheet or typed: one zone a line, its edges (inner outer) or its
// radius, then its readings; fields split at tabs, semicolons or blanks; a decimal comma is
// read as a point. "none" or "-" alone as readings: no null. '#' starts a comment. False with
// "line N: what is wrong".
bool ParseHandRows(const std::string& text, bool edges, std::vector<SHandRow>* rows, std::string* error);
// The rows as text that ParseHandRows reads back (tab-separated, decimal points).
std::string FormatHandRows(const std::vector<SHandRow>& rows, bool edges);
