// Zone results: the ROC at which each zone's right-minus-left difference changes sign, and the
// report of a finished test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "LumetryDoc.h"
#include "TextFile.h"

namespace {

// The classic zero crossing of zone z: the first sign change in step order, interpolated, or
// the first exact zero with a later step. Nothing when no step decides.
std::optional<double> ClassicCrossing(const CLumetryDoc& doc, int z, int zones, int steps) {
    double dPrev = doc.m_pRawData[z];
    double xPrev = doc.m_pRocAtStep[0];
    for (int s = 1; s < steps; ++s) {
        const double dCur = doc.m_pRawData[z + static_cast<size_t>(s) * static_cast<size_t>(zones)];
        const double xCur = doc.m_pRocAtStep[s];
        if ((dPrev < 0.0 && dCur > 0.0) || (dPrev > 0.0 && dCur < 0.0)) {
            // Where the straight line through the two recorded points crosses zero.
            return xPrev - dPrev * (xCur - xPrev) / (dCur - dPrev);
        }
        // A zero counts only where a later step exists; the last step alone decides nothing.
        if (dPrev == 0.0) return xPrev;
        dPrev = dCur;
        xPrev = xCur;
    }
    return std::nullopt;
}

}  // namespace

void CLumetryDoc::ComputeZeroCrossings() {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    const int steps = m_nRocSteps;
    if (steps < 1 || !m_pRawData || !m_pRocAtStep) return;

    for (int z = 0; z < zones; ++z) {
        // Without a bracketing pair the zone keeps the ROC of the first step.
        m_dZoneRoc[z] = ClassicCrossing(*this, z, zones, steps).value_or(m_pRocAtStep[0]);
    }
}

bool CLumetryDoc::ClassicZoneCrossed(int z) const {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    if (z < 0 || z >= zones || m_nRocSteps < 1 || !m_pRawData || !m_pRocAtStep) return false;
    return ClassicCrossing(*this, z, zones, m_nRocSteps).has_value();
}

namespace {

// The raw part of the report: the heading, the ROC line and one line per zone over `steps` rows.
std::string RawTable(const CLumetryDoc& doc, int zones, int steps) {
    std::string text = "\nRaw Data (Brightness Difference):\n";
    text += "ROC..... :";
    for (int s = 0; s < steps; ++s) text += FormatFixed(doc.m_pRocAtStep[s], 3, 7) + " :";
    text += "\n";
    for (int z = 0; z < zones; ++z) {
        text += "Zone " + FormatInt(z, 3, true) + " :";
        for (int s = 0; s < steps; ++s) {
            text += FormatInt(doc.m_pRawData[z + static_cast<size_t>(s) * static_cast<size_t>(zones)],
                              8) +
                    " :";
        }
        text += "\n";
    }
    return text;
}

}  // namespace

bool CLumetryDoc::WriteReport(const std::string& path, std::string* error) const {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    const int steps = m_pRocAtStep && m_pRawData ? std::max(m_nRocSteps, 0) : 0;

    std::string text;
    for (int z = 0; z < zones; ++z) {
        text += "Zone " + FormatInt(z, 3, true) + " : ROC " + FormatFixed(m_dZoneRoc[z], 3, 2) + "\n";
    }
    text += RawTable(*this, zones, steps);
    return WriteTextFile(path, text, error);
}

bool CLumetryDoc::WriteRecordedRows(const std::string& path, std::string* error) const {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    const int steps =
        m_pRocAtStep && m_pRawData ? std::clamp(m_test.nRecordedSteps, 0, std::max(m_nRocSteps, 0)) : 0;
    return WriteTextFile(path, RawTable(*this, zones, steps).substr(1), error);
}

bool CLumetryDoc::ComputeZoneResults(const std::string& reportName) {
    ComputeZeroCrossings();
    ComputePreciseReadings();
    ComputeHalfReadings();
    // Set before the report is written: the results serve the exports and the file whatever
    // becomes of the report.
    m_bResults = true;
    m_test.bResultsUnsaved = true;
    m_test.bRowsUnsaved = false;  // the rows are the results' now
    std::string error;
    if (!WriteReport(reportName, &error)) {
        Host().MessageBox(error);
        return false;
    }
    return true;
}

std::vector<int> CLumetryDoc::ZonesWithoutNull() const {
    std::vector<int> out;
    if (!m_precise.bResults) return out;
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    for (int z = 0; z < zones; ++z)
        if (!m_precise.zones[static_cast<size_t>(z)].HasNull()) out.push_back(z);
    return out;
}

namespace {

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// "zone 3", "zones 3 and 4", "zones 0, 3 to 7 and 9": runs of three or more as ranges.
std::string ZoneList(const std::vector<int>& zones) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < zones.size();) {
        size_t j = i;
        while (j + 1 < zones.size() && zones[j + 1] == zones[j] + 1) ++j;
        if (j - i >= 2) {
            parts.push_back(std::to_string(zones[i]) + " to " + std::to_string(zones[j]));
        } else {
            for (size_t k = i; k <= j; ++k) parts.push_back(std::to_string(zones[k]));
        }
        i = j + 1;
    }
    std::string text = zones.size() == 1 ? "zone " : "zones ";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

}  // namespace

std::string CLumetryDoc::NoNullNote() const {
    const std::vector<int> missing = ZonesWithoutNull();
    if (missing.empty() || m_nRocSteps < 1 || !m_pRocAtStep) return {};
    std::vector<int> before, beyond, offImage, unknown;
    for (int z : missing) {
        const uint32_t f = m_precise.zones[static_cast<size_t>(z)].nFlags;
        if (f & kPreciseOffImage) offImage.push_back(z);
        else if (f & kPreciseNullBefore) before.push_back(z);
        else if (f & kPreciseNullBeyond) beyond.push_back(z);
        else unknown.push_back(z);
    }
    const double first = m_pRocAtStep[0], last = m_pRocAtStep[m_nRocSteps - 1];
    std::string text = "No null within the sweep (ROC " + Fixed(first, 3) + " to " + Fixed(last, 3) +
                       " mm) for " + ZoneList(missing) + ".";
    if (!before.empty()) text += " The null of " + ZoneList(before) + " lies before the first step.";
    if (!beyond.empty()) text += " The null of " + ZoneList(beyond) + " lies beyond the last step.";
    if (!offImage.empty())
        text += " The circle of " + ZoneList(offImage) + " reaches past the picture.";
    text += " These zones have no precise reading; their ROC in the report is the first step's, "
            "not a measurement.";

    // The sweep a paraboloid needs: its normals meet the axis from R (centre) to R + H^2/2R
    // (edge); a fixed-source tester moves the knife twice as far.
    const double radius = m_dMirrorRadius, roc = m_dRocReference;
    if (radius > 0 && std::isfinite(roc) && roc > 2 * radius && m_dRocIncrement > 0) {
        const double travel = radius * radius / (2 * roc) * (m_bMovingSource ? 1 : 2);
        const double margin = std::max(0.25, 0.2 * travel);
        const double sweep = travel + 2 * margin;
        double increment = m_dRocIncrement;
        int steps = static_cast<int>(std::ceil(sweep / increment)) + 1;
        if (steps > 100) {
            increment = std::ceil(sweep / 99 / 0.005) * 0.005;
            steps = static_cast<int>(std::ceil(sweep / increment)) + 1;
        }
        text += "\nA paraboloid of " + Fixed(2 * radius, 0) + " mm diameter and ROC " + Fixed(roc, 0) +
                " mm nulls its edge " + Fixed(travel, 2) + " mm of ROC travel beyond its centre on a " +
                (m_bMovingSource ? "moving" : "fixed") + "-source tester: to cover every zone, sweep " +
                "about " + Fixed(sweep, 2) + " mm, for instance " + std::to_string(steps) +
                " steps of " + Fixed(increment, 3) + " mm starting " + Fixed(margin, 2) +
                " mm nearer the mirror than the centre's null.";
    }
    return text;
}
