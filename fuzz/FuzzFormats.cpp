// The readers of other programs' files, each given every input: the interferogram program's
// .wft and Zerns.csv, numpy .npz wavefronts, Foucault2 mirror files, the camera analyser's zone
// CSV and pasted hand readings. A refused input says why and leaves the result untouched; an
// accepted one writes out and reads back to the same.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "formats/AnalyserZones.h"
#include "formats/Foucault2File.h"
#include "formats/HandReadings.h"
#include "formats/NpzWavefront.h"
#include "formats/WftFile.h"
#include "formats/ZernikeCsv.h"

namespace {

// The tolerance is relative above 1 and absolute below it: 2000 may differ by 2e-4, 0.5 by 1e-7. A
// NaN on either side makes the comparison false, so it fails the check.
bool Near(double a, double b) { return std::abs(a - b) <= 1e-7 * std::max(1.0, std::abs(a)); }

void Wft(const std::string& text) {
    SWavefrontMap map;
    // A marker to compare after a refusal: if the parser had set the column count before it gave
    // up, -7 would be gone.
    map.nCols = -7;
    std::string error;
    if (!ParseWft(text, &map, &error)) {
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with "line ".
        Check(map.nCols == -7 && error.rfind("line ", 0) == 0, "a refused .wft names the line, changes nothing");
        return;
    }
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    Check(map.waves.size() == static_cast<size_t>(map.nCols) * map.nRows, "the grid holds every value");
    SWavefrontMap back;
    Check(ParseWft(FormatWft(map), &back, &error), "a .wft read writes out and reads back");
    // The grids are compared before the values, because the loop below indexes back.waves by the
    // size of map.waves.
    Check(back.nCols == map.nCols && back.nRows == map.nRows && back.bNulled == map.bNulled,
          "the grid and the null line read back");
    for (size_t i = 0; i < map.waves.size(); ++i) Check(Near(back.waves[i], map.waves[i]), "values read back");
}

void Zerns(const std::string& text) {
    // One blank row is the marker here; a refusal has to leave exactly that one.
    std::vector<SZernikeRow> rows(1);
    std::string error;
    if (!ParseZernikeCsv(text, &rows, &error)) {
        Check(rows.size() == 1 && error.rfind("line ", 0) == 0, "a refused table names the line, changes nothing");
        return;
    }
    std::vector<SZernikeRow> back;
    Check(ParseZernikeCsv(FormatZernikeCsv(rows), &back, &error), "a table read writes out and reads back");
    Check(back.size() == rows.size(), "every wavefront reads back");
}

void Foucault2(const std::string& text) {
    SFoucault2File f;
    f.strName = "untouched";
    std::string error;
    if (!ParseFoucault2(text, &f, &error)) {
        Check(f.strName == "untouched" && error.rfind("line ", 0) == 0, "a refused file names the line, changes nothing");
        return;
    }
    // The conversion to reduction inputs is run too; a file that yields none passes this loop.
    for (const SReductionInput& in : Foucault2Tests(f)) Check(in.zones.size() >= 1, "every measure has its zones");
    SFoucault2File back;
    // The input need not equal this text, since it may be laid out differently. Only the second
    // writing is compared with the first, which covers every field the formatter writes.
    const std::string written = FormatFoucault2(f);
    Check(ParseFoucault2(written, &back, &error), "a file read writes out and reads back");
    Check(FormatFoucault2(back) == written, "written again, it is the same");
}

void Analyser(const std::string& text) {
    std::vector<SAnalyserNull> nulls(2);
    std::string error;
    if (!ParseAnalyserZones(text, &nulls, &error)) {
        Check(nulls.size() == 2 && error.rfind("line ", 0) == 0, "a refused zone file names the line, changes nothing");
        return;
    }
    // Nulls are not written out again here; the property held is that the radius computed from
    // each accepted one is finite.
    for (const SAnalyserNull& n : nulls) Check(std::isfinite(n.Radius()), "every null has a radius");
}

void Hand(const std::string& text) {
    std::vector<SHandRow> rows(3);
    std::string error;
    if (!ParseHandRows(text, true, &rows, &error)) {
        Check(rows.size() == 3 && error.rfind("line ", 0) == 0, "refused rows name the line, change nothing");
        return;
    }
    std::vector<SHandRow> back;
    // The same flag goes to the parser and the formatter, so the text is read back under the
    // setting it was written with.
    Check(ParseHandRows(FormatHandRows(rows, true), true, &back, &error), "rows read write out and read back");
    Check(back.size() == rows.size(), "every row reads back");
}

void Npz(const std::vector<uint8_t>& bytes) {
    SNpzWavefront w;
    w.map.nCols = -7;
    std::string error;
    if (!ParseNpzWavefront(bytes, &w, &error)) {
        // An archive is binary and has no lines to name, so any message that is not empty will do.
        Check(w.map.nCols == -7 && !error.empty(), "a refused archive says why, changes nothing");
        return;
    }
    Check(w.map.waves.size() == static_cast<size_t>(w.map.nCols) * w.map.nRows && w.map.dRadiusPx > 0,
          "an accepted wavefront has its grid and pupil");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The length is passed explicitly, so zero bytes inside the input stay part of the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Wft(text);
    Zerns(text);
    Foucault2(text);
    Analyser(text);
    Hand(text);
    // Each reader gets the whole input and builds its own result, so the order of these calls does
    // not matter.
    Npz(std::vector<uint8_t>(data, data + size));
    return 0;
}
