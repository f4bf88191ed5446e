/*
 * Turns a text table of zone readings into the reduction's input in two steps. ParseReadingTable
 * goes through the text line by line, sorts keyword lines from zone lines and checks each zone
 * against the one before it; ReadReadingTable does the same for a file. TableInput then lays the
 * caller's overrides over the table's settings, fills in defaults and gives each zone a radius.
 * Parsing stops at the first fault, and the caller's table or input is written only on success.
 */
#include "ReadingTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "io/RegularFile.h"

namespace {

constexpr size_t kMaxTableSize = size_t{1} << 20;

// A finite number in the C locale's spelling, whatever the process locale.
bool ParseNumber(const std::string& text, double* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but no plus, so a plus is stepped over here.
    if (begin != end && *begin == '+') ++begin;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    // Requiring ptr to reach the end refuses words such as "12mm" or "1,5", of which from_chars
    // would read just the front. It also reads "inf" and "nan", which the isfinite test turns
    // away.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// A word of the file as a message shows it: control bytes (a NUL would end the message where
// it is printed) as \xNN.
std::string Quoted(const std::string& word) {
    std::string out = "'";
    for (const char ch : word) {
        // Through unsigned char, so that bytes of UTF-8 characters do not turn negative where char
        // is signed and pass for control bytes.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "'";
}

std::string Num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// What the whole file is when it is text of a kind this reader does not take: UTF-16 (by its
// byte order mark, or by the zero bytes every ASCII character brings), or lines that end in CR
// alone, as the old Mac OS wrote them. Nothing for ASCII or UTF-8 text.
std::optional<std::string> ForeignText(const std::string& text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const char* const utf16 = "it is UTF-16 text; save it as UTF-8 or plain ASCII text";
    if (text.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return std::string(utf16);
    // Without a mark: ASCII characters stored in two bytes leave every other byte zero.
    size_t pairs = 0, zeroHalves = 0;
    // Looks at the first 512 bytes at most. A pair counts when exactly one of its bytes is zero,
    // whichever it is, so both byte orders are caught.
    for (size_t i = 0; i + 1 < text.size() && pairs < 256; i += 2, ++pairs)
        if ((byte(i) == 0) != (byte(i + 1) == 0)) ++zeroHalves;
    // Three quarters of the pairs are enough, as characters outside Latin-1 may have no zero byte:
    // of 8 pairs, 6 must count. Fewer than 4 pairs are too little to judge by.
    if (pairs >= 4 && zeroHalves * 4 >= pairs * 3) return std::string(utf16);
    // A lone CR at the very end of the text is let through: there is just one line, and nothing is
    // joined to it.
    const size_t cr = text.find('\r');
    if (text.find('\n') == std::string::npos && cr != std::string::npos && cr + 1 < text.size())
        return std::string(
            "its lines end in CR alone, as old Mac OS text files do; save it with LF (or CR LF) "
            "line ends");
    return std::nullopt;
}

// What a line (its comment removed) holds that no table line may: a CR inside it, or a
// non-breaking space where a plain one belongs, which looks the same on screen.
std::optional<std::string> ForeignBytes(const std::string& line) {
    // getline cuts at LF, so a CR LF file leaves a CR at the end of each line. That one passes,
    // with or without blanks behind it; a CR with more text after it does not.
    const size_t cr = line.find('\r');
    if (cr != std::string::npos && line.find_first_not_of(" \t\r", cr) != std::string::npos)
        return std::string("a CR alone ends a line inside it, as old Mac OS text files do");
    if (line.find("\xC2\xA0") != std::string::npos)
        return std::string("it holds a non-breaking space (U+00A0) where a plain space or tab must stand");
    if (line.find("\xE2\x80\xAF") != std::string::npos)
        return std::string(
            "it holds a narrow non-breaking space (U+202F) where a plain space or tab must stand");
    // 0xA0 behind an ASCII byte is no part of a UTF-8 character: Latin-1's non-breaking space.
    for (size_t i = 0; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) == 0xA0 &&
            (i == 0 || static_cast<unsigned char>(line[i - 1]) < 0x80))
            return std::string(
                "it holds a non-breaking space (byte 0xA0, Latin-1) where a plain space or tab must "
                "stand");
    return std::nullopt;
}

// Splits at runs of white space. The CR left over from a CR LF line end counts as white space too,
// so it never sticks to the last word.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

}  // namespace

bool ParseReadingTable(const std::string& text, SReadingTable* table, std::string* error) {
    if (auto what = ForeignText(text)) {
        if (error) *error = *what;
        return false;
    }
    // Filled apart from the caller's table and moved there at the end, so a failure halfway leaves
    // *table as it was.
    SReadingTable t;
    // Editors on Windows begin UTF-8 files with a byte order mark.
    std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::string line;
    int number = 0;
    // Returns false so that a caller can report and leave in one statement. It sees number by
    // reference and so names the line being read at that moment.
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    std::map<std::string, int> given;  // keyword -> the line that gave it
    while (std::getline(in, line)) {
        // Blank and comment lines count as well, which keeps the numbers in step with what an
        // editor shows.
        ++number;
        // Anywhere, a comment included: text has none, binary data (a .lum file) has many.
        if (line.find('\0') != std::string::npos)
            return fail("it holds a NUL byte, so it is binary data, not a text table");
        // Cut before the check for foreign bytes, so a comment may hold a non-breaking space.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (auto what = ForeignBytes(line)) return fail(*what);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        double first = 0.0;
        // The first word alone decides the kind of line: a number starts a zone, anything else is
        // taken as a keyword. A mistyped zone such as "5O 1.2", with a letter O, is therefore
        // reported as an unknown keyword.
        if (!ParseNumber(w[0], &first)) {
            const std::string& key = w[0];
            // A second value of the same setting would silently win over the first.
            if (const auto it = given.find(key); it != given.end())
                return fail(Quoted(key) + " was given already on line " + std::to_string(it->second));
            given[key] = number;
            if (key == "columns") {
                // Rows already stored were read under the earlier layout, and one table has one
                // layout for all its rows. The other keywords may stand anywhere, even after the
                // zones.
                if (!t.rows.empty()) return fail("'columns' must come before the zones");
                const std::vector<std::string> rest(w.begin() + 1, w.end());
                using V = std::vector<std::string>;
                // Without a columns line the layout stays at the defaults, radius and reading.
                if (rest == V{"radius", "reading"} || rest == V{"radius", "reading", "sigma"}) {
                    t.bEdges = false;
                } else if (rest == V{"inner", "outer", "reading"} ||
                           rest == V{"inner", "outer", "reading", "sigma"}) {
                    t.bEdges = true;
                } else {
                    return fail(
                        "columns are 'radius reading [sigma]' or 'inner outer reading [sigma]'");
                }
                // rest has matched one of the four layouts here, so it is not empty and back() is
                // valid.
                t.bSigma = rest.back() == "sigma";
                continue;
            }
            if (w.size() != 2) return fail(Quoted(key) + " takes one value");
            const std::string& value = w[1];
            if (key == "readings") {
                t.settings.kind = ParseReadingKind(value);
                if (!t.settings.kind)
                    return fail(
                        "readings are 'normal', 'fixed-source' or 'fixed-source-midpoint', not " +
                        Quoted(value));
                continue;
            }
            if (key == "zone-radius") {
                t.settings.zoneRadius = ParseZoneRadius(value);
                if (!t.settings.zoneRadius)
                    return fail("zone-radius is 'mean', 'couder' or 'carlin', not " + Quoted(value));
                continue;
            }
            // The keywords with a plain number differ just in where the value goes, so they share
            // the parsing below; a null slot means that no keyword matched.
            std::optional<double>* slot = key == "diameter"      ? &t.settings.diameter
                                          : key == "roc"         ? &t.settings.roc
                                          : key == "obstruction" ? &t.settings.obstruction
                                          : key == "conic"       ? &t.settings.conic
                                          : key == "wavelength"  ? &t.settings.wavelength
                                          : key == "source"      ? &t.settings.source
                                                                 : nullptr;
            if (!slot) return fail("unknown keyword " + Quoted(key));
            double v = 0.0;
            if (!ParseNumber(value, &v)) return fail(Quoted(value) + " is not a number");
            *slot = v;
            continue;
        }
        // From 2 words (radius, reading) up to 4 (inner, outer, reading, sigma). Extra words are
        // refused as well as missing ones.
        const size_t want = (t.bEdges ? 3u : 2u) + (t.bSigma ? 1u : 0u);
        if (w.size() != want)
            return fail("a zone has " + std::to_string(want) + " columns here, this line " +
                        std::to_string(w.size()));
        STableRow row;
        row.nLine = number;
        std::vector<double> v(want);
        for (size_t i = 0; i < want; ++i) {
            // "none" is accepted in the reading column alone. A zone without a null still needs
            // its radius or edges and, where the layout has one, its sigma as numbers.
            const bool readingColumn = i == (t.bEdges ? 2u : 1u);
            if (readingColumn && w[i] == "none") {
                row.bHasNull = false;
                v[i] = 0.0;
                continue;
            }
            if (!ParseNumber(w[i], &v[i])) return fail(Quoted(w[i]) + " is not a number");
        }
        // i walks through v in column order; either branch below leaves it at the reading.
        size_t i = 0;
        // Points into t.rows, so it holds only until the push_back at the end of this pass.
        // Comparing with the last row is enough, since each row has itself been checked against
        // the one before.
        const STableRow* prev = t.rows.empty() ? nullptr : &t.rows.back();
        if (t.bEdges) {
            row.dInner = v[i++];
            row.dOuter = v[i++];
            if (!(row.dInner >= 0 && row.dOuter > row.dInner))
                return fail("a zone's edges must rise from at least 0 (inner < outer)");
            // Zones of a mask lie side by side; an overlap is a mistyped edge.
            if (prev && row.dInner < prev->dOuter)
                return fail("the zone " + Num(row.dInner) + " to " + Num(row.dOuter) +
                            " overlaps the zone on line " + std::to_string(prev->nLine) + " (" +
                            Num(prev->dInner) + " to " + Num(prev->dOuter) + ")");
        } else {
            row.dRadius = v[i++];
            // An equal radius is refused too, so the radii rise strictly.
            if (prev && !(row.dRadius > prev->dRadius))
                return fail("the zone radius " + Num(row.dRadius) +
                            " does not lie beyond the zone on line " + std::to_string(prev->nLine) +
                            " (" + Num(prev->dRadius) + "); zones go from the centre outwards");
        }
        row.dReading = v[i++];
        if (t.bSigma) {
            row.dSigma = v[i++];
            if (row.dSigma < 0) return fail("a standard error cannot be negative");
        }
        t.rows.push_back(row);
    }
    *table = std::move(t);
    // Text without a single zone line also ends here and gives a table with no rows.
    return true;
}

bool ReadReadingTable(const std::string& path, SReadingTable* table, std::string* error) {
    std::vector<uint8_t> bytes;
    // Asks for one byte more than the limit, so that the size check below can tell a file of
    // exactly 1 MiB from a longer one.
    if (!ReadRegularFile(path, kMaxTableSize + 1, &bytes, error)) return false;
    if (bytes.size() > kMaxTableSize) {
        if (error) *error = "'" + path + "' is longer than a reading table can be (1 MiB)";
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    if (!ParseReadingTable(text, table, error)) {
        // The parser's message already begins with the line number or with "it is" or "its lines",
        // so the path is put in front to make one sentence.
        if (error) *error = "'" + path + "' " + *error;
        return false;
    }
    return true;
}

bool TableInput(const SReadingTable& table, const STableSettings& overrides, SReductionInput* input,
                std::string* error) {
    // Tests whether the override holds a value, not what the value is: an override conic of 0
    // still wins over a table's -1.
    auto pick = [](const auto& over, const auto& own) { return over ? over : own; };
    const STableSettings& own = table.settings;
    const std::optional<double> diameter = pick(overrides.diameter, own.diameter);
    const std::optional<EZoneRadius> rule = pick(overrides.zoneRadius, own.zoneRadius);
    if (!diameter) {
        if (error)
            *error =
                "the table does not give the mirror's diameter ('diameter' line or --diameter)";
        return false;
    }
    // This check and the next let through a rule together with edges, or neither. They look at the
    // merged rule, so an override rule is refused on a table of radii as well.
    if (rule && !table.bEdges) {
        if (error) *error = "a zone-radius rule needs zone edges ('columns inner outer reading')";
        return false;
    }
    if (table.bEdges && !rule) {
        if (error)
            *error =
                "zone edges need a zone-radius rule: mean, couder or carlin ('zone-radius' line or "
                "--zone-radius)";
        return false;
    }
    SReductionInput in;
    in.dDiameter = *diameter;
    // What neither side gives falls back to no obstruction, a paraboloid as target, 550 nm and
    // normal intercepts. roc and source have no default and stay empty, which leaves their absence
    // visible to the reduction.
    in.dObstruction = pick(overrides.obstruction, own.obstruction).value_or(0.0);
    in.roc = pick(overrides.roc, own.roc);
    in.source = pick(overrides.source, own.source);
    in.dTargetConic = pick(overrides.conic, own.conic).value_or(-1.0);
    in.dWavelengthNm = pick(overrides.wavelength, own.wavelength).value_or(550.0);
    in.eKind = pick(overrides.kind, own.kind).value_or(EReadingKind::kNormalIntercept);
    for (const STableRow& row : table.rows) {
        SZoneReading z;
        // rule is dereferenced for edge columns alone, where the checks above have made sure it is
        // set. With radius columns dInner and dOuter are passed on as 0.
        z.dRadius = table.bEdges ? ZoneRadius(row.dInner, row.dOuter, *rule) : row.dRadius;
        z.dInner = row.dInner;
        z.dOuter = row.dOuter;
        z.dReading = row.dReading;
        z.dSigma = row.dSigma;
        // Must go along with the reading: a "none" row carries a reading of 0, which only this
        // flag tells from a measured 0.
        z.bHasNull = row.bHasNull;
        in.zones.push_back(z);
    }
    *input = std::move(in);
    return true;
}
