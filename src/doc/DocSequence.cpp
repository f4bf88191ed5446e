// The automatic test: a state machine on the document's members, advanced once per timer tick.
// Every wait is a count of ticks; every measurement is taken on the averaged image.
#include <algorithm>
#include <cstddef>
#include <string>

#include "LumetryDoc.h"

void CLumetryDoc::OnStartTest() {
    // The user confirms where the ROC axis stands; the test starts after OK and after Cancel.
    OnRocAdjust();
    m_bTestRunning = true;
    m_bResults = false;
    m_nStep = 0;
    // A move or pause left over from an aborted test belongs to that test: the new one
    // records its first row at step 0 and at the position just confirmed.
    m_bRocMovePending = false;
    m_nPauseLeft = 0;
    m_nKnifeSteps = 0;
    m_nRecordedSteps = 0;
}

void CLumetryDoc::OnAbortTest() {
    // Takes effect at once, also in the middle of a sample; no axis moves.
    m_bResults = false;
    m_bTestRunning = false;
}

void CLumetryDoc::AdvanceTest() {
    if (m_nPauseLeft > 0) {
        --m_nPauseLeft;
        return;
    }
    if (m_nMode == kModeOnline) {
        // This tick's frame becomes the first of the sample.
        OnCollectSamples();
        return;
    }
    if (m_nMode != kModeImage) return;  // sampling: the acquisition cycle accumulates

    // A manual move shows a prompt that runs commands meanwhile (Abort, then Start Test, say):
    // the sequence's state is brought to the next step before the move, so nothing the
    // commands set is overwritten when the prompt returns.
    if (m_bRocMovePending) {
        m_bShowGraph = false;
        ++m_nStep;
        m_nMode = kModeOnline;
        m_nPauseLeft = m_nPause;
        m_bRocMovePending = false;
        m_pStage->MoveRoc(m_dRocIncrement);
        return;
    }

    MeasureBrightness();
    if (m_nBrightness < m_nTargetBrightness - m_nTolerance ||
        m_nBrightness > m_nTargetBrightness + m_nTolerance) {
        // Out of the band: one knife step, out of the beam (positive, brighter) when too dark,
        // into it when too bright, then a fresh sample before the brightness is judged again.
        const bool tooDark = m_nBrightness < m_nTargetBrightness - m_nTolerance;
        m_nMode = kModeOnline;
        m_nPauseLeft = 1;
        ++m_nKnifeSteps;
        m_pStage->MoveKnife(tooDark ? +kKnifeStep : -kKnifeStep);
        return;
    }

    // The arrays were sized for m_nRocSteps rows of the (at most kMaxZones) zones; a step
    // outside them is never recorded, and the test cannot go on without its rows.
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    if (m_nStep < 0 || m_nStep >= m_nRocSteps || !m_pRawData || !m_pRocAtStep || !m_pZoneDiff) {
        m_bTestRunning = false;
        Host().MessageBox("Automatic Test stopped: step " + std::to_string(m_nStep + 1) +
                          " lies beyond the " + std::to_string(m_nRocSteps) +
                          " ROC steps of the test.");
        return;
    }

    OnScanZones();
    double roc = m_pStage->m_dRocPos;
    // With the source fixed at the start position S, a zone nulls near 2 N - S, so halfway
    // between the stage and S gives back the zone's normal N (moving source: the stage itself).
    if (!m_bMovingSource) roc = (roc + m_dRocReference) * 0.5;
    m_pRocAtStep[m_nStep] = roc;
    const size_t row = static_cast<size_t>(m_nStep) * static_cast<size_t>(zones);
    for (int z = 0; z < zones; ++z) m_pRawData[row + static_cast<size_t>(z)] = m_pZoneDiff[z];
    m_nKnifeSteps = 0;
    m_nRecordedSteps = m_nStep + 1;

    if (m_nStep < m_nRocSteps - 1) {
        m_bRocMovePending = true;
        m_nPauseLeft = m_nPause;
        return;
    }

    // The last position is recorded. The test is over before anything is shown, so ticks
    // during the message boxes advance nothing; the averaged image stays on screen.
    m_bTestRunning = false;
    if (!ComputeZoneResults(kReportFileName)) return;  // the error has been shown
    Host().MessageBox(std::string("Automatic Test completed, see file '") + kReportFileName +
                      "' !");
}
