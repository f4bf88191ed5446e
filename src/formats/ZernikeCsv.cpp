#include "ZernikeCsv.h"

#include "FormatsText.h"
#include "FringeZernike.h"
#include "io/AtomicFile.h"

namespace {

// The first 49 of the program's own names, as its header has them, spelling kept so that files
// of both line up. Its labels of 39 to 42 name spherical terms of an older order and its list
// runs one behind from there ("42" stands over term 43); the coefficients themselves follow the
// Fringe order throughout, as its fit does.
const char* const kNames[kFringeTerms] = {
    "Piston",        "X Tilt",        "Y Tilt",        "Defocus",       "X Astig",
    "Y Astig",       "X Coma",        "Y Coma",        "Spherical",     "X Trefoi",
    "Y Trefoil",     "X 2nd Astig",   "Y 2nd Astig",   "X 2nd Coma",    "Y 2nd Coma",
    "2nd Spherical", "X Tetrafoi",    "Y Tetrafoi",    "2nd X Trefoi",  "2nd Y Trefoi",
    "3rd X Astig",   "3rd Y Astig",   "3rd X Coma",    "3rd Y Coma",    "3rd Spherical",
    "25",            "26",            "27",            "28",            "29",
    "30",            "31",            "32",            "33",            "34",
    "4th Spherical", "36",            "37",            "38",            "5th Spherical",
    "6th Spherical", "7th Spherical", "8th Spherical", "42",            "43",
    "44",            "45",            "46",            "47"};

}  // namespace

const char* FringeTermName(int index) {
    return index >= 0 && index < kFringeTerms ? kNames[index] : "";
}

std::string FormatZernikeCsv(const std::vector<SZernikeRow>& rows) {
    std::string out;
    for (int i = 0; i < kFringeTerms; ++i) {
        out += ',';
        out += kNames[i];
    }
    out += "\n\n";
    for (const SZernikeRow& row : rows) {
        // A comma in the name would shift every coefficient by a column.
        std::string name = row.strName;
        for (char& c : name)
            if (c == ',' || c == '\n' || c == '\r') c = ' ';
        out += name;
        for (double c : row.coefficients) {
            out += ',';
            out += FormatG(c, 9);
        }
        out += "\n";
    }
    return out;
}

bool ParseZernikeCsv(const std::string& text, std::vector<SZernikeRow>* rows, std::string* error) {
    std::vector<SZernikeRow> out;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string> fields = SplitTrimmed(line, ',');
        if (fields.size() > 1 && fields[0].empty() && fields[1] == kNames[0]) continue;  // a header
        auto fail = [&](const std::string& what) {
            if (error) *error = "line " + std::to_string(i + 1) + ": " + what;
            return false;
        };
        if (fields.size() < 2 || fields.size() > 1 + kFringeTerms)
            return fail("a wavefront's line holds its name and 1 to " +
                        std::to_string(kFringeTerms) + " coefficients");
        SZernikeRow row;
        row.strName = fields[0];
        for (size_t f = 1; f < fields.size(); ++f) {
            double v = 0;
            if (!ParseCNumber(fields[f], &v))
                return fail("coefficient " + std::to_string(f - 1) + " '" + fields[f] +
                            "' is not a number");
            row.coefficients.push_back(v);
        }
        out.push_back(std::move(row));
    }
    *rows = std::move(out);
    return true;
}

bool WriteZernikeCsvFile(const std::string& path, const std::vector<SZernikeRow>& rows,
                         std::string* error) {
    const std::string text = FormatZernikeCsv(rows);
    return WriteFileAtomically(path, text.data(), text.size(), error);
}
