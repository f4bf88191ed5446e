// Zone results: the ROC at which each zone's right-minus-left difference changes sign, and the
// report of a finished test.
#include <algorithm>
#include <string>

#include "LumetryDoc.h"
#include "TextFile.h"

void CLumetryDoc::ComputeZeroCrossings() {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    const int steps = m_nRocSteps;
    if (steps < 1 || !m_pRawData || !m_pRocAtStep) return;

    for (int z = 0; z < zones; ++z) {
        // Without a bracketing pair the zone keeps the ROC of the first step.
        double roc = m_pRocAtStep[0];
        double dPrev = m_pRawData[z];
        double xPrev = m_pRocAtStep[0];
        for (int s = 1; s < steps; ++s) {
            const double dCur = m_pRawData[z + static_cast<size_t>(s) * static_cast<size_t>(zones)];
            const double xCur = m_pRocAtStep[s];
            if ((dPrev < 0.0 && dCur > 0.0) || (dPrev > 0.0 && dCur < 0.0)) {
                // Where the straight line through the two recorded points crosses zero.
                roc = xPrev - dPrev * (xCur - xPrev) / (dCur - dPrev);
                break;
            }
            // A zero counts only where a later step exists; the last step alone decides nothing.
            if (dPrev == 0.0) {
                roc = xPrev;
                break;
            }
            dPrev = dCur;
            xPrev = xCur;
        }
        m_dZoneRoc[z] = roc;
    }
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
        m_pRocAtStep && m_pRawData ? std::clamp(m_nRecordedSteps, 0, std::max(m_nRocSteps, 0)) : 0;
    return WriteTextFile(path, RawTable(*this, zones, steps).substr(1), error);
}

bool CLumetryDoc::ComputeZoneResults(const std::string& reportName) {
    ComputeZeroCrossings();
    // Set before the report is written: the results serve the exports and the file whatever
    // becomes of the report.
    m_bResults = true;
    m_bResultsUnsaved = true;
    std::string error;
    if (!WriteReport(reportName, &error)) {
        Host().MessageBox(error);
        return false;
    }
    return true;
}
