#include "ReadingTable.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "io/RegularFile.h"

namespace {

constexpr size_t kMaxTableSize = size_t{1} << 20;

// A finite number in the C locale's spelling, whatever the process locale.
bool ParseNumber(const std::string& text, double* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

}  // namespace

bool ParseReadingTable(const std::string& text, SReadingTable* table, std::string* error) {
    SReadingTable t;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        double first = 0.0;
        if (!ParseNumber(w[0], &first)) {
            const std::string& key = w[0];
            if (key == "columns") {
                if (!t.rows.empty()) return fail("'columns' must come before the zones");
                const std::vector<std::string> rest(w.begin() + 1, w.end());
                using V = std::vector<std::string>;
                if (rest == V{"radius", "reading"} || rest == V{"radius", "reading", "sigma"}) {
                    t.bEdges = false;
                } else if (rest == V{"inner", "outer", "reading"} ||
                           rest == V{"inner", "outer", "reading", "sigma"}) {
                    t.bEdges = true;
                } else {
                    return fail(
                        "columns are 'radius reading [sigma]' or 'inner outer reading [sigma]'");
                }
                t.bSigma = rest.back() == "sigma";
                continue;
            }
            if (w.size() != 2) return fail("'" + key + "' takes one value");
            const std::string& value = w[1];
            if (key == "readings") {
                t.settings.kind = ParseReadingKind(value);
                if (!t.settings.kind)
                    return fail(
                        "readings are 'normal', 'fixed-source' or 'fixed-source-midpoint', not '" +
                        value + "'");
                continue;
            }
            if (key == "zone-radius") {
                t.settings.zoneRadius = ParseZoneRadius(value);
                if (!t.settings.zoneRadius)
                    return fail("zone-radius is 'mean', 'couder' or 'carlin', not '" + value + "'");
                continue;
            }
            std::optional<double>* slot = key == "diameter"      ? &t.settings.diameter
                                          : key == "roc"         ? &t.settings.roc
                                          : key == "obstruction" ? &t.settings.obstruction
                                          : key == "conic"       ? &t.settings.conic
                                          : key == "wavelength"  ? &t.settings.wavelength
                                          : key == "source"      ? &t.settings.source
                                                                 : nullptr;
            if (!slot) return fail("unknown keyword '" + key + "'");
            double v = 0.0;
            if (!ParseNumber(value, &v)) return fail("'" + value + "' is not a number");
            *slot = v;
            continue;
        }
        const size_t want = (t.bEdges ? 3u : 2u) + (t.bSigma ? 1u : 0u);
        if (w.size() != want)
            return fail("a zone has " + std::to_string(want) + " columns here, this line " +
                        std::to_string(w.size()));
        STableRow row;
        row.nLine = number;
        std::vector<double> v(want);
        for (size_t i = 0; i < want; ++i) {
            const bool readingColumn = i == (t.bEdges ? 2u : 1u);
            if (readingColumn && w[i] == "none") {
                row.bHasNull = false;
                v[i] = 0.0;
                continue;
            }
            if (!ParseNumber(w[i], &v[i])) return fail("'" + w[i] + "' is not a number");
        }
        size_t i = 0;
        if (t.bEdges) {
            row.dInner = v[i++];
            row.dOuter = v[i++];
            if (!(row.dInner >= 0 && row.dOuter > row.dInner))
                return fail("a zone's edges must rise from at least 0 (inner < outer)");
        } else {
            row.dRadius = v[i++];
        }
        row.dReading = v[i++];
        if (t.bSigma) {
            row.dSigma = v[i++];
            if (row.dSigma < 0) return fail("a standard error cannot be negative");
        }
        t.rows.push_back(row);
    }
    *table = std::move(t);
    return true;
}

bool ReadReadingTable(const std::string& path, SReadingTable* table, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, kMaxTableSize + 1, &bytes, error)) return false;
    if (bytes.size() > kMaxTableSize) {
        if (error) *error = "'" + path + "' is longer than a reading table can be (1 MiB)";
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    if (!ParseReadingTable(text, table, error)) {
        if (error) *error = "'" + path + "' " + *error;
        return false;
    }
    return true;
}

bool TableInput(const SReadingTable& table, const STableSettings& overrides, SReductionInput* input,
                std::string* error) {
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
    in.dObstruction = pick(overrides.obstruction, own.obstruction).value_or(0.0);
    in.roc = pick(overrides.roc, own.roc);
    in.source = pick(overrides.source, own.source);
    in.dTargetConic = pick(overrides.conic, own.conic).value_or(-1.0);
    in.dWavelengthNm = pick(overrides.wavelength, own.wavelength).value_or(550.0);
    in.eKind = pick(overrides.kind, own.kind).value_or(EReadingKind::kNormalIntercept);
    for (const STableRow& row : table.rows) {
        SZoneReading z;
        z.dRadius = table.bEdges ? ZoneRadius(row.dInner, row.dOuter, *rule) : row.dRadius;
        z.dInner = row.dInner;
        z.dOuter = row.dOuter;
        z.dReading = row.dReading;
        z.dSigma = row.dSigma;
        z.bHasNull = row.bHasNull;
        in.zones.push_back(z);
    }
    *input = std::move(in);
    return true;
}
