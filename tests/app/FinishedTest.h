// A test of four zones over three steps, every zone crossing zero between the first two,
// saved as a file with results: what Load Test data opens.
#pragma once

#include <string>

#include <QString>

#include "doc/DocHost.h"
#include "doc/LumetryDoc.h"

inline bool SaveFinishedTest(const QString& path) {
    CDocHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = 4;
    doc.m_nRocSteps = 3;
    doc.m_dRocIncrement = 0.25;
    doc.AllocateZoneArrays(false);
    for (int s = 0; s < 3; ++s) {
        doc.m_pRocAtStep[s] = 2399.5 + 0.25 * s;
        for (int z = 0; z < 4; ++z) doc.m_pRawData[z + s * 4] = s == 0 ? -4 - z : 6 + z;
    }
    doc.ComputeZeroCrossings();
    doc.m_bResults = true;
    std::string error;
    return doc.SaveFile(path.toStdString(), &error);
}
