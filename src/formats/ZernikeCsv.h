// The Zernike table (Zerns.csv) of the interferogram-analysis program: a header line of the
// terms' names, each after a comma (",Piston,X Tilt,..."), a blank line, then one line per
// wavefront: its name and its kFringeTerms Fringe coefficients in waves, comma-separated. The
// program appends to the file, so one file may hold several header and wavefront lines.
#pragma once

#include <string>
#include <vector>

struct SZernikeRow {
    std::string strName;
    std::vector<double> coefficients;  // Fringe order, 0-based, waves
};

// The program's names of the terms, as its header spells them.
const char* FringeTermName(int index);

// A whole file: the header, the blank line, the rows.
std::string FormatZernikeCsv(const std::vector<SZernikeRow>& rows);
// Every wavefront line of the text (header and blank lines passed over). False with
// "line N: what is wrong" for a line that is neither.
bool ParseZernikeCsv(const std::string& text, std::vector<SZernikeRow>* rows, std::string* error);
bool WriteZernikeCsvFile(const std::string& path, const std::vector<SZernikeRow>& rows,
                         std::string* error);
