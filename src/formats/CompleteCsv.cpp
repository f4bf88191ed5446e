/*
 * Builds a table with one row per zone, from an evaluated document or from plain readings, and
 * prints it as CSV. Both builders start from rows full of NaN, fill in what was measured and let
 * FillFromReduction add the reduction's columns. Zones are matched by index alone, so the
 * reduction must hold the same zones in the same order. When the rows are printed, what is still
 * NaN becomes an empty field.
 */
#include "CompleteCsv.h"

#include <algorithm>
#include <cmath>

#include "doc/LumetryDoc.h"
#include "doc/TextFile.h"
#include "reduce/DocReadings.h"

// The names stand in the order in which FormatCompleteCsv lists its fields, so change both
// together. A comma inside a name would turn into a separator in the decimal-comma form.
const char* const kCompleteCsvHeader =
    "Radius [mm],Classic reading [mm],Precise reading [mm],Sigma [mm],Flags,Target [mm],"
    "Surface error [nm],Couder ratio";

namespace {

std::string Field(double v, int decimals) { return std::isfinite(v) ? FormatFixed(v, decimals) : ""; }

// Joins the names of all bits set, with the classic reading's state last, for example "few-steps
// classic-no-null". Bits without an entry in the table are passed over.
std::string FlagNames(uint32_t flags, bool classicCrossed) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kNames[] = {{kPreciseNoNull, "no-null"},         {kPreciseOffImage, "off-image"},
                  {kPreciseNullBefore, "null-before"}, {kPreciseNullBeyond, "null-beyond"},
                  {kPreciseFewSteps, "few-steps"},     {kPreciseSeveralNulls, "several-nulls"},
                  {kPreciseFlatNull, "flat-null"}};
    std::string s;
    auto add = [&s](const char* name) {
        if (!s.empty()) s += ' ';
        s += name;
    };
    for (const auto& n : kNames)
        if (flags & n.bit) add(n.name);
    if (!classicCrossed) add("classic-no-null");
    return s;
}

// Replaces the caller's radius by the one the reduction used. After a failed reduction, or for an
// index beyond its zones, the row stays as it was.
void FillFromReduction(const SReductionResult& reduction, size_t i, SCompleteRow* row) {
    if (!reduction.bOk || i >= reduction.zones.size()) return;
    const SZoneResult& z = reduction.zones[i];
    row->dRadius = z.dRadius;
    row->dTarget = z.dTarget;
    // The target is known at a zone without a null; the surface error and the Couder ratio need a
    // reading, so they stay empty there.
    if (z.bHasNull) {
        row->dSurfaceNm = z.dSurfaceNm;
        row->dCouderRatio = z.dCouderRatio;
    }
}

}  // namespace

std::vector<SCompleteRow> CompleteRowsFromDocument(const CLumetryDoc& doc, const SReductionResult& reduction) {
    std::vector<SCompleteRow> rows;
    if (!doc.m_bResults || !doc.m_pZoneRadius) return rows;
    // Holds the count within 0..kMaxZones, because z indexes the document's zone arrays below.
    const int zones = std::clamp(doc.m_nZones, 0, kMaxZones);
    for (int z = 0; z < zones; ++z) {
        SCompleteRow row;
        const size_t i = static_cast<size_t>(z);
        // This radius remains in the table when the reduction failed; it follows whichever
        // evaluation the document holds.
        row.dRadius = doc.m_precise.bResults ? doc.m_pZoneRadius[z] : doc.ClassicSampledZoneRadius(z);
        const bool crossed = doc.ClassicZoneCrossed(z);
        if (crossed) row.dClassic = doc.m_dZoneRoc[i];
        uint32_t flags = 0;
        if (doc.m_precise.bResults) {
            const SPreciseZone& p = doc.m_precise.zones[i];
            flags = p.nFlags;
            if (p.HasNull()) {
                row.dPrecise = p.dRoc;
                row.dSigma = p.dSigma;
            }
        }
        row.strFlags = FlagNames(flags, crossed);
        FillFromReduction(reduction, i, &row);
        rows.push_back(row);
    }
    return rows;
}

std::vector<SCompleteRow> CompleteRowsFromReduction(const SReductionInput& input, const SReductionResult& reduction) {
    std::vector<SCompleteRow> rows;
    for (size_t i = 0; i < input.zones.size(); ++i) {
        const SZoneReading& z = input.zones[i];
        SCompleteRow row;
        row.dRadius = z.dRadius;
        if (z.bHasNull) {
            row.dPrecise = z.dReading;
            // A sigma of 0 means that none was given, so the field stays empty instead of claiming
            // an exact reading.
            if (z.dSigma > 0) row.dSigma = z.dSigma;
        } else {
            row.strFlags = "no-null";
        }
        FillFromReduction(reduction, i, &row);
        rows.push_back(row);
    }
    return rows;
}

std::string FormatCompleteCsv(const std::vector<SCompleteRow>& rows, bool decimalComma) {
    const char sep = decimalComma ? ';' : ',';
    auto line = [&](std::vector<std::string> fields) {
        std::string s;
        for (size_t i = 0; i < fields.size(); ++i) {
            // Turns 12.5 into 12,5; the fields stay apart because the separator is then ';'.
            if (decimalComma) std::replace(fields[i].begin(), fields[i].end(), '.', ',');
            if (i) s += sep;
            s += fields[i];
        }
        return s + "\n";
    };
    std::string header = kCompleteCsvHeader;
    // The header's commas are all separators, so they can be exchanged in one go.
    if (decimalComma) std::replace(header.begin(), header.end(), ',', ';');
    std::string out = header + "\n";
    for (const SCompleteRow& r : rows)
        out += line({Field(r.dRadius, 6), Field(r.dClassic, 6), Field(r.dPrecise, 6), Field(r.dSigma, 6),
                     r.strFlags, Field(r.dTarget, 6), Field(r.dSurfaceNm, 2), Field(r.dCouderRatio, 4)});
    return out;
}

bool WriteCompleteCsv(const std::string& path, const std::vector<SCompleteRow>& rows, bool decimalComma,
                      std::string* error) {
    return WriteTextFile(path, FormatCompleteCsv(rows, decimalComma), error);
}
