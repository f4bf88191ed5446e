// The notebook of one mirror: its numbers and every test made of it over weeks of figuring,
// in order, each with when it was made, how the mirror stood, what was done before it and the
// test itself. Adding a test, editing its note and excluding it change nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a test's .lum content is kept: in the mirror file itself, or in a file of its own the
// mirror file names, with the content's hash so that a moved or changed file is noticed.
enum class ETestStorage { kEmbedded, kReference };

struct SMirrorTest {
    int nId = 0;                // stable within the notebook, never reused
    std::string strDate;        // ISO 8601 local date and time, "2024-05-01T21:15"
    double dOrientationDeg = 0.0;  // the mirror's mark this far counterclockwise on the stand
    std::string strNote;        // the polishing before it: "10 min W strokes, 1/3 overhang"
    bool bExcluded = false;     // kept, but left out of the comparisons and averages
    ETestStorage eStorage = ETestStorage::kEmbedded;
    std::vector<uint8_t> lum;   // kEmbedded: the .lum content
    std::string strPath;        // kReference: the file, relative to the mirror file's folder
    std::string strSha256;      // hex SHA-256 of the .lum content, both kinds
    uint64_t nSize = 0;         // bytes of the .lum content
};

struct SMirrorInfo {
    std::string strName;
    double dDiameter = 150.0;     // mm
    double dObstruction = 0.0;    // mm, diameter of the central obstruction
    double dRoc = 2400.0;         // mm, the nominal radius of curvature
    double dTargetConic = -1.0;   // what the figuring aims at
    bool bMovingSource = true;    // the tester: moving or fixed source
    std::string strNotes;
    double dWavelengthNm = 550.0;  // of the verdicts
};

struct SMirrorNotebook {
    SMirrorInfo mirror;
    std::vector<SMirrorTest> tests;  // in the order they were made
    int nNextId = 1;
};

// Adds the test at the end with the next id, which it returns.
int AddMirrorTest(SMirrorNotebook& notebook, SMirrorTest test);
// The test with this id, or null.
SMirrorTest* FindMirrorTest(SMirrorNotebook& notebook, int id);
const SMirrorTest* FindMirrorTest(const SMirrorNotebook& notebook, int id);
// False when no test has the id; nothing else changes.
bool SetMirrorTestNote(SMirrorNotebook& notebook, int id, const std::string& note);
bool SetMirrorTestExcluded(SMirrorNotebook& notebook, int id, bool excluded);

// Nothing when the mirror's numbers can be reduced; else what is wrong with them.
std::optional<std::string> CheckMirrorInfo(const SMirrorInfo& mirror);
