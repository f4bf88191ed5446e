/*
 * Reads a table of null distances, one row per null, and merges the nulls of several pictures into
 * the zones of one reduction input. ReadAnalyserZones limits the file size and hands the text to
 * ParseAnalyserZones, which finds the columns by their header names, so their order is free.
 * AnalyserInput then pools the nulls, sorts them by radius and averages those that lie close
 * together. Results are built in locals and handed over at the end, so a failure leaves the
 * caller's output as it was.
 */
#include "AnalyserZones.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "FormatsText.h"
#include "LengthUnit.h"
#include "io/RegularFile.h"

namespace {

constexpr size_t kMaxZonesSize = size_t{4} << 20;


// Brings a header name to the form the column lookup compares with: "Null  zone left [mm] "
// becomes "NULL ZONE LEFT [MM]". The cast to unsigned char is needed because toupper is undefined
// for negative values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Blanks between the words count once.
    std::string out;
    for (char c : s)
        if (!(c == ' ' && (out.empty() || out.back() == ' '))) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

// The signs are dropped, so a left side given as negative works too: -50.2 and 49.8 give 50.0.
double SAnalyserNull::Radius() const { return (std::abs(dLeftMm) + std::abs(dRightMm)) / 2; }

bool ParseAnalyserZones(const std::string& text, std::vector<SAnalyserNull>* nulls, std::string* error) {
    const std::vector<std::string> lines = SplitLines(text);
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](size_t line, const std::string& what) {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    // The index keeps counting over skipped blank lines, so the line numbers in messages match the
    // file.
    size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    if (i >= lines.size()) return fail(1, "the file is empty: no header line");
    std::vector<std::string> header = SplitTrimmed(lines[i], ',');
    for (std::string& h : header) {
        if (h.size() >= 2 && h.front() == '"' && h.back() == '"') h = h.substr(1, h.size() - 2);
        h = Upper(h);
    }
    // Gives the index of the first name found, in the order of preference listed, or -1 when the
    // header has none of them.
    auto column = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            for (size_t c = 0; c < header.size(); ++c)
                if (header[c] == n) return static_cast<int>(c);
        return -1;
    };
    const int leftIn = column({"NULL ZONE LEFT [INCHES]"}), leftMm = column({"NULL ZONE LEFT [MM]"});
    const int rightIn = column({"NULL ZONE RIGHT [INCHES]"}), rightMm = column({"NULL ZONE RIGHT [MM]"});
    const int leftI = column({"INTENSITY LEFT"}), rightI = column({"INTENSITY RIGHT"});
    const int x = column({"X [PIXELS]", "X"}), y = column({"Y [PIXELS]", "Y"});
    const int radius = column({"RADIUS [PIXELS]", "RADIUS"});
    // Each side needs its distance in one unit at least; the other columns may be missing.
    if ((leftMm < 0 && leftIn < 0) || (rightMm < 0 && rightIn < 0))
        return fail(i + 1, "the header names no 'NULL ZONE LEFT' and 'NULL ZONE RIGHT' columns");
    std::vector<SAnalyserNull> out;
    for (++i; i < lines.size(); ++i) {
        if (Trim(lines[i]).empty()) continue;
        const std::vector<std::string> f = SplitTrimmed(lines[i], ',');
        // The counts must match, since the column indexes taken from the header are used on this
        // row unchecked.
        if (f.size() != header.size())
            return fail(i + 1, "it has " + std::to_string(f.size()) + " fields, the header " +
                                   std::to_string(header.size()));
        // A missing column succeeds and leaves *v at its preset value: NaN for the distances, 0
        // for the rest.
        auto value = [&](int c, double* v) -> bool {
            if (c < 0) return true;
            if (!ParseCNumber(f[static_cast<size_t>(c)], v))
                return fail(i + 1, "'" + f[static_cast<size_t>(c)] + "' in column '" +
                                       header[static_cast<size_t>(c)] + "' is not a number");
            return true;
        };
        SAnalyserNull n;
        n.nLine = static_cast<int>(i + 1);
        // NaN stands for "no such column"; it cannot come from the file, as ParseCNumber accepts
        // finite numbers only.
        double li = NAN, ri = NAN, lm = NAN, rm = NAN;
        if (!value(leftIn, &li) || !value(leftMm, &lm) || !value(rightIn, &ri) || !value(rightMm, &rm) ||
            !value(leftI, &n.dLeftIntensity) || !value(rightI, &n.dRightIntensity) ||
            !value(x, &n.dCenterX) || !value(y, &n.dCenterY) || !value(radius, &n.dRadiusPx))
            return false;
        // Both spellings of a distance must say the same, else the file is damaged.
        auto side = [&](double in, double mm, double* out, const char* name) {
            if (std::isnan(mm)) mm = in * kMmPerInch;
            // The allowance of 1 % plus 0.05 mm absorbs the rounding of either column. For 2
            // inches (50.8 mm), 50.5 mm passes with a difference of 0.3 against 0.555, while 50.0
            // mm fails with 0.8 against 0.55.
            if (!std::isnan(in) && std::abs(in * kMmPerInch - mm) > 0.01 * std::abs(mm) + 0.05)
                return fail(i + 1, std::string("the ") + name + " null is " + FormatG(in) +
                                       " inches but " + FormatG(mm) + " mm");
            *out = mm;
            return true;
        };
        if (!side(li, lm, &n.dLeftMm, "left") || !side(ri, rm, &n.dRightMm, "right")) return false;
        out.push_back(n);
    }
    *nulls = std::move(out);
    return true;
}

bool ReadAnalyserZones(const std::string& path, std::vector<SAnalyserNull>* nulls, std::string* error) {
    std::vector<uint8_t> bytes;
    // One byte more than allowed is asked for, so that a file over the limit can be told from one
    // exactly at it.
    if (!ReadRegularFile(path, kMaxZonesSize + 1, &bytes, error)) return false;
    if (bytes.size() > kMaxZonesSize) {
        if (error) *error = "'" + path + "' is longer than a zone file can be (4 MiB)";
        return false;
    }
    if (!ParseAnalyserZones(std::string(bytes.begin(), bytes.end()), nulls, error)) {
        if (error) *error = "'" + path + "' " + *error;
        return false;
    }
    return true;
}

bool AnalyserInput(const std::vector<SAnalyserPicture>& pictures, const SReductionInput& mirror,
                   SReductionInput* input, std::string* error) {
    struct SPoint {
        double h, r;
    };
    std::vector<SPoint> points;
    for (const SAnalyserPicture& p : pictures)
        for (const SAnalyserNull& n : p.nulls) points.push_back({n.Radius(), p.dReading});
    std::sort(points.begin(), points.end(), [](const SPoint& a, const SPoint& b) { return a.h < b.h; });
    // The copy brings the mirror's numbers and the kind of reading; its zones are replaced.
    SReductionInput in = mirror;
    in.zones.clear();
    for (size_t i = 0; i < points.size();) {
        // A group is measured from its smallest radius, not from point to point, so it spans at
        // most 0.05 mm and cannot creep along a dense row. Radii 50.00, 50.04 and 50.08 give one
        // group of the first two and a new one for the third.
        size_t j = i;
        double sh = 0, sr = 0;
        while (j < points.size() && points[j].h - points[i].h <= 0.05) {
            sh += points[j].h;
            sr += points[j].r;
            ++j;
        }
        const double count = static_cast<double>(j - i);
        SZoneReading z;
        z.dRadius = sh / count;
        z.dReading = sr / count;
        if (j - i > 1) {
            double s = 0;
            for (size_t k = i; k < j; ++k) s += (points[k].r - z.dReading) * (points[k].r - z.dReading);
            // The sample deviation (n - 1) over the root of n, the standard error of the mean.
            // Readings 1.0 and 1.2 have the mean 1.1 and s = 0.02, which gives 0.141 / 1.414 =
            // 0.1. A lone null has no scatter and keeps the default dSigma.
            z.dSigma = std::sqrt(s / (count - 1)) / std::sqrt(count);
        }
        in.zones.push_back(z);
        // Point i lies at distance 0 from itself, so j has moved at least one on: the loop ends
        // and count is not zero.
        i = j;
    }
    if (in.zones.size() < 3) {
        if (error)
            *error = "the pictures hold " + std::to_string(in.zones.size()) +
                     " zones; a reduction needs at least three";
        return false;
    }
    *input = std::move(in);
    return true;
}
