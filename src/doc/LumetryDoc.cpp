#include "LumetryDoc.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "imaging/ZoneScanGeometry.h"

CLumetryDoc::CLumetryDoc(CDocHost& host) : m_pHost(&host) {
    m_dMirrorRadius = 75.0;
    m_dObstructionRadius = 10.0;

    m_pStage = std::make_unique<CStageController>(host.ComPort());
    // The texts and formats this program runs the stand with; the controller's own defaults
    // only stand in until here.
    m_pStage->m_strRocName = "ROC";
    m_pStage->m_strRocPlusText = "away from mirror";
    m_pStage->m_strRocMinusText = "nearer to mirror";
    m_pStage->m_strKnifeName = "KNIFE";
    m_pStage->m_strKnifePlusText = "brighter";
    m_pStage->m_strKnifeMinusText = "darker";
    m_pStage->m_strRocPlusCmd = "mgw %d";
    m_pStage->m_strRocMinusCmd = "mge %d";
    m_pStage->m_strKnifePlusCmd = "mgs %d";
    m_pStage->m_strKnifeMinusCmd = "mgn %d";
    CDocHost* pHost = m_pHost;
    m_pStage->m_prompt = [pHost](const std::string& text) { pHost->MessageBox(text); };
    m_pStage->m_manualMove = [pHost](const SManualMove& move) { return pHost->OnManualMove(move); };

    m_nBrightness = 127;
    m_nTargetBrightness = 127;
    m_dRocIncrement = 0.05;
    m_nMode = kModeOnline;
    m_nFramesLeft = 0;
    m_bSampled = false;
    m_bZonesScanned = false;
    m_bShowGraph = false;
    m_bTestRunning = false;
    m_bRocMovePending = false;
    m_bMirrorFound = false;
    m_bShowFrame = false;
    m_bResults = false;
    m_bMovingSource = true;
    m_nCenterX = 100;
    m_nCenterY = 100;
    m_nRadiusPx = 50;
    m_nTolerance = 5;
    m_nPause = 3;
    m_nPauseLeft = 0;
    m_nZones = 40;
    m_nRocSteps = 100;
    m_nStep = 0;
    m_dRocReference = 0.0;
    m_dZoneRoc.fill(0.0);

    AllocateZoneArrays(true);
}

CLumetryDoc::~CLumetryDoc() {
    // The controller goes first: its destructor returns both axes to manual, which closes the
    // serial line while everything else still exists.
    m_pStage.reset();
}

void CLumetryDoc::AllocateZoneArrays(bool initial) {
    (void)initial;  // the smart pointers release the previous arrays either way
    // A count outside its range would size the arrays wrongly; the dialog and the file loader
    // never store one, and the arrays stay usable (empty) if anything else does.
    const size_t zones = static_cast<size_t>(std::clamp(m_nZones, 0, kMaxZones));
    const size_t steps = static_cast<size_t>(std::max(m_nRocSteps, 0));

    // All four are made before any is replaced, so a failed allocation changes nothing.
    // The recorded arrays are cleared as well: nothing ever reads an unwritten value.
    auto zoneDiff = std::make_unique<int32_t[]>(zones);
    auto zoneRadius = std::make_unique<double[]>(zones);
    auto rocAtStep = std::make_unique<double[]>(steps);
    auto rawData = std::make_unique<int32_t[]>(steps * zones);
    std::vector<double> preciseDiff(steps * zones, std::numeric_limits<double>::quiet_NaN());
    std::vector<double> rightHalves(steps * zones, std::numeric_limits<double>::quiet_NaN());
    std::vector<double> leftHalves(steps * zones, std::numeric_limits<double>::quiet_NaN());

    for (size_t i = 0; i < zones; ++i) {
        zoneDiff[i] = 0;
        // The middle of the i-th of n rings of equal width between obstruction and rim.
        zoneRadius[i] = ((m_dMirrorRadius - m_dObstructionRadius) * (static_cast<double>(i) + 0.5)) /
                            static_cast<double>(m_nZones) +
                        m_dObstructionRadius;
    }
    m_pZoneDiff = std::move(zoneDiff);
    m_pZoneRadius = std::move(zoneRadius);
    m_pRocAtStep = std::move(rocAtStep);
    m_pRawData = std::move(rawData);
    m_precise.diff = std::move(preciseDiff);
    m_halves.right = std::move(rightHalves);
    m_halves.left = std::move(leftHalves);
    // The precise readings belong to the rows just given up.
    m_precise.bResults = false;
    m_halves.bResults = false;
    m_precise.bRowsOnMirror = false;
}

bool CLumetryDoc::OnNewDocument() {
    // A new document keeps the test's state; it only forgets the file it came from.
    m_strPathName.clear();
    return true;
}

double CLumetryDoc::ClassicSampledZoneRadius(int z) const {
    if (z < 0 || z >= std::clamp(m_nZones, 0, kMaxZones) || !m_pZoneRadius || m_nRadiusPx <= 0 ||
        !(m_dMirrorRadius > 0.0))
        return 0.0;
    // The scan's pixel radius, truncated as ScanZones truncates it, then back to millimetres.
    const double r = static_cast<double>(m_nRadiusPx) * m_pZoneRadius[z] / m_dMirrorRadius;
    if (!(r >= 0.0 && r < 1e9)) return 0.0;
    return ZoneScanSampledRadius(static_cast<int>(r)) * m_dMirrorRadius / m_nRadiusPx;
}
