/*
 * Turns hand-typed zone readings into the reduction's input in mm, and converts rows between text
 * and SHandRow. Text goes through Fields and ParseField into rows that stay in the user's unit;
 * HandSessionInput then checks them, converts them and averages each zone's readings. An empty
 * readings list means a zone without a null throughout: it is written as "none", read back as
 * such, and passed on with bHasNull false. Both the parser and the converter fill a local result
 * and assign it at the end, so a failure leaves the caller's object as it was.
 */
#include "HandReadings.h"

#include <cmath>

#include "FormatsText.h"

namespace {

// A comma becomes the decimal point when it is the sole comma and the field has no point: "1,25"
// is read as 1.25, while "1,234.5" and "1,2,3" go to the number parser unchanged.
bool ParseField(std::string field, double* v) {
    if (field.find('.') == std::string::npos) {
        const size_t comma = field.find(',');
        if (comma != std::string::npos && field.find(',', comma + 1) == std::string::npos)
            field[comma] = '.';
    }
    return ParseCNumber(field, v);
}

// Empty pieces are dropped, so a run of separators counts as one. An empty spreadsheet cell
// therefore vanishes and the fields after it move up.
std::vector<std::string> Fields(const std::string& line) {
    std::string t = line;
    for (char& c : t)
        if (c == '\t' || c == ';') c = ' ';
    std::vector<std::string> out;
    for (const std::string& f : SplitTrimmed(t, ' '))
        if (!f.empty()) out.push_back(f);
    return out;
}

}  // namespace

bool HandSessionInput(const SHandSession& s, SReductionInput* input, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const SHandMirror& m = s.mirror;
    const auto mm = [&](double v) { return FromUnit(v, m.eUnit); };
    // Written as a negation so that a NaN, which fails every comparison, is refused too. The zone
    // checks below do the same.
    if (!(m.dDiameter > 0)) return fail("the mirror's diameter is not given");
    if (m.dObstruction < 0 || m.dObstruction >= m.dDiameter)
        return fail("the obstruction must be at least 0 and smaller than the mirror");
    if (m.dRoc < 0) return fail("the radius of curvature cannot be negative");
    SReductionInput in;
    in.dDiameter = mm(m.dDiameter);
    in.dObstruction = mm(m.dObstruction);
    // A zero radius of curvature means unknown and leaves roc as the input initialises it.
    if (m.dRoc > 0) in.roc = mm(m.dRoc);
    in.eKind = m.eKind;
    in.dTargetConic = m.dTargetConic;
    in.dWavelengthNm = m.dWavelengthNm;
    for (size_t i = 0; i < s.rows.size(); ++i) {
        const SHandRow& r = s.rows[i];
        const std::string name = "zone " + std::to_string(i + 1) + ": ";
        SZoneReading z;
        if (m.bEdges) {
            if (!(r.dInner >= 0 && r.dOuter > r.dInner))
                return fail(name + "its edges must rise from at least 0 (inner < outer)");
            z.dInner = mm(r.dInner);
            z.dOuter = mm(r.dOuter);
            // Taken from the converted edges, so the radius is in mm like them.
            z.dRadius = ZoneRadius(z.dInner, z.dOuter, m.eRule);
        } else {
            if (!(r.dRadius >= 0)) return fail(name + "its radius must be at least 0");
            z.dRadius = mm(r.dRadius);
        }
        if (r.readings.empty()) {
            z.bHasNull = false;
        } else {
            double sum = 0;
            for (double v : r.readings) {
                if (!std::isfinite(v)) return fail(name + "a reading is not a number");
                sum += mm(v);
            }
            const double n = static_cast<double>(r.readings.size());
            z.dReading = sum / n;
            if (r.readings.size() > 1) {
                double ss = 0;
                // The sample deviation (n - 1) over sqrt(n). Readings 1.0, 1.2 and 1.4 mm have
                // mean 1.2 and squares summing to 0.08, so the deviation is 0.2 and the error
                // 0.115. A single reading has no scatter to divide by n - 1, so dSigma keeps its
                // default.
                for (double v : r.readings) ss += (mm(v) - z.dReading) * (mm(v) - z.dReading);
                z.dSigma = std::sqrt(ss / (n - 1)) / std::sqrt(n);
            }
        }
        in.zones.push_back(z);
    }
    *input = std::move(in);
    return true;
}

bool ParseHandRows(const std::string& text, bool edges, std::vector<SHandRow>* rows, std::string* error) {
    std::vector<SHandRow> out;
    const std::vector<std::string> lines = SplitLines(text);
    const size_t lead = edges ? 2 : 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> f = Fields(line);
        if (f.empty()) continue;
        auto fail = [&](const std::string& what) {
            if (error) *error = "line " + std::to_string(i + 1) + ": " + what;
            return false;
        };
        if (f.size() < lead)
            return fail(edges ? "a zone needs its inner and outer edge" : "a zone needs its radius");
        SHandRow r;
        double v[2] = {0, 0};
        for (size_t k = 0; k < lead; ++k)
            if (!ParseField(f[k], &v[k])) return fail("'" + f[k] + "' is not a number");
        if (edges) {
            r.dInner = v[0];
            r.dOuter = v[1];
        } else {
            r.dRadius = v[0];
        }
        // The word counts as "no null" when it is the one field after the edges or radius; next to
        // other fields it is parsed as a number like them.
        const bool none = f.size() == lead + 1 && (f[lead] == "none" || f[lead] == "-");
        for (size_t k = lead; k < f.size() && !none; ++k) {
            double reading = 0;
            if (!ParseField(f[k], &reading)) return fail("'" + f[k] + "' is not a number");
            r.readings.push_back(reading);
        }
        // A forgotten reading must not pass silently for a zone without a null, so the absence has
        // to be written out.
        if (!none && r.readings.empty()) return fail("the zone has no reading (write 'none' for no null)");
        out.push_back(std::move(r));
    }
    *rows = std::move(out);
    return true;
}

// The text does not record whether it holds edges or radii, so it must be parsed with the same
// `edges` value.
std::string FormatHandRows(const std::vector<SHandRow>& rows, bool edges) {
    std::string out;
    for (const SHandRow& r : rows) {
        out += edges ? FormatG(r.dInner) + "\t" + FormatG(r.dOuter) : FormatG(r.dRadius);
        // Without this word ParseHandRows would refuse the row as having no reading.
        if (r.readings.empty()) out += "\tnone";
        for (double v : r.readings) {
            out += '\t';
            out += FormatG(v);
        }
        out += "\n";
    }
    return out;
}
