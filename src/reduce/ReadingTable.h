// Zone readings from any tester as a plain text table: one zone per line, its radius (or its
// two edges) and its reading, with the mirror's numbers on lines of their own.
//
//   # 200 mm f/6, Couder mask, raw fixed-source readings
//   diameter 200
//   roc 2400
//   readings fixed-source
//   zone-radius couder
//   columns inner outer reading
//   0     50    0.486
//   50    70.7  1.510
//
// Keywords: diameter, roc, obstruction (its diameter), conic (the target's), wavelength (nm),
// readings (normal | fixed-source | fixed-source-midpoint), source (where a fixed source
// stood, on the readings' scale), zone-radius (mean | couder | carlin, for zone edges) and
// columns (radius reading [sigma] | inner outer reading [sigma]). Lengths in mm; '#' starts
// a comment; a reading of "none" marks a zone that did not null. Numbers are read the same
// under every locale, with a decimal point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ReductionInput.h"

// What a table, or the command line over it, says about the mirror and the reduction.
struct STableSettings {
    std::optional<double> diameter;     // mm
    std::optional<double> roc;          // mm
    std::optional<double> obstruction;  // mm, diameter
    std::optional<double> conic;        // the target's
    std::optional<double> wavelength;   // nm
    std::optional<double> source;       // mm, on the readings' scale
    std::optional<EReadingKind> kind;
    std::optional<EZoneRadius> zoneRadius;
};

struct STableRow {
    int nLine = 0;
    double dRadius = 0.0;               // with radius columns
    double dInner = 0.0, dOuter = 0.0;  // with edge columns
    double dReading = 0.0;
    double dSigma = 0.0;
    bool bHasNull = true;
};

struct SReadingTable {
    STableSettings settings;
    bool bEdges = false;  // the rows give zone edges, not radii
    bool bSigma = false;  // the rows carry standard errors
    std::vector<STableRow> rows;
};

// False with "line N: what is wrong" in *error.
bool ParseReadingTable(const std::string& text, SReadingTable* table, std::string* error);
// Reads and parses the file (at most 1 MiB); errors name the file.
bool ReadReadingTable(const std::string& path, SReadingTable* table, std::string* error);

// The reduction's input from the table, the overrides (the command line's) taking precedence
// over the table's own settings. False with the reason when the mirror's numbers are missing
// or the zone-radius rule does not fit the columns.
bool TableInput(const SReadingTable& table, const STableSettings& overrides, SReductionInput* input,
                std::string* error);
