// The automatic test: a state machine on the document's members, advanced once per timer tick.
// Every wait is a count of ticks; every measurement is taken on the averaged image.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LumetryDoc.h"

namespace {

std::string RowsKept(const CLumetryDoc& doc) {
    return std::to_string(doc.m_test.nRecordedSteps) + " of " + std::to_string(doc.m_nRocSteps) +
           " rows were recorded; they are kept.";
}

}  // namespace

void CLumetryDoc::OnStartTest() {
    // The user confirms where the ROC axis stands; the test starts after OK and after Cancel.
    OnRocAdjust();
    m_bTestRunning = true;
    m_bResults = false;
    m_precise.bResults = false;
    m_nStep = 0;
    ++m_test.nStarted;
    m_test.bRowsUnsaved = false;  // the rows of the last test go with it
    // A move or pause left over from an aborted test belongs to that test: the new one
    // records its first row at step 0 and at the position just confirmed.
    m_bRocMovePending = false;
    m_nPauseLeft = 0;
    m_knife = {};
    m_test.nOffBandSteps = 0;
    m_test.nRecordedSteps = 0;
    // The precise readings need every row sampled on the sub-pixel mirror.
    m_precise.bRowsOnMirror = m_precise.mirror.bValid;
    // The last test's refinement rows belong to it.
    m_refine.bActive = false;
    m_refine.roc.clear();
    m_refine.diff.clear();
    m_refine.targets.clear();
    m_refine.zones.clear();
}

void CLumetryDoc::OnAbortTest() {
    // Takes effect at once, also in the middle of a sample; no axis moves. The rows recorded
    // so far stay, and are the document's until saved or discarded.
    if (m_bTestRunning && m_test.nRecordedSteps > 0) m_test.bRowsUnsaved = true;
    m_bResults = false;
    m_precise.bResults = false;
    m_bTestRunning = false;
    m_refine.bActive = false;
}

void CLumetryDoc::OnSourceFailed(const std::string& reason) {
    if (!m_bTestRunning) return;
    StopTest("Automatic Test stopped: " + reason + " " + RowsKept(*this));
}

void CLumetryDoc::StopTest(const std::string& reason) {
    m_bTestRunning = false;
    if (m_test.nRecordedSteps > 0) m_test.bRowsUnsaved = true;
    m_bRocMovePending = false;
    m_nPauseLeft = 0;
    Host().OnTestStopped(reason);
}

void CLumetryDoc::AdvanceTest() {
    // An axis whose device tells when it is done holds the sequence until it is: the pause
    // that lets the stand settle counts from then on. The stepper controller's lines count as
    // done once written, so its axes keep the plain pause.
    switch (m_pStage->PollMotion()) {
    case EAxisMotion::Moving: return;
    case EAxisMotion::Failed:
        StopTest("Automatic Test stopped: " + m_pStage->LastError() + " " + RowsKept(*this));
        return;
    case EAxisMotion::Idle: break;
    }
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

    // A move that did not go out stops the test: going on would record rows at positions the
    // stand never reached. A manual move shows a prompt that runs commands meanwhile (Abort,
    // then Start Test, say): the sequence's state is brought to the next step before the move,
    // so nothing the commands set is overwritten when the prompt returns, and a failure stops
    // only the test it belonged to.
    const int run = m_test.nStarted;
    auto moveFailed = [&] {
        if (run == m_test.nStarted && m_bTestRunning)
            StopTest("Automatic Test stopped: " + m_pStage->LastError() + " " + RowsKept(*this));
    };
    if (m_bRocMovePending) {
        m_bShowGraph = false;
        m_nMode = kModeOnline;
        m_nPauseLeft = m_sampling.AfterRocMove(m_nPause);
        m_bRocMovePending = false;
        if (m_refine.bActive) {
            if (!MoveToRefinement()) moveFailed();
            return;
        }
        ++m_nStep;
        if (!m_pStage->MoveRoc(m_sweep.MoveBefore(m_nStep, m_nRocSteps, m_dRocIncrement)))
            moveFailed();
        return;
    }

    MeasureBrightness();
    // In 64 bits: a file may hold any target and tolerance.
    const int64_t low = static_cast<int64_t>(m_nTargetBrightness) - m_nTolerance;
    const int64_t high = static_cast<int64_t>(m_nTargetBrightness) + m_nTolerance;
    const bool inBand = m_nBrightness >= low && m_nBrightness <= high;
    if (!inBand && !m_knife.bSettled && !m_pStage->m_bKnifeAuto) {
        // A knife worked by hand is set once a ROC position, against a live meter, not a
        // prompt for every 1/400 mm: a fresh sample then records what the hand set.
        const SKnifeByHand request{m_nStep + 1, m_nRocSteps, m_nBrightness,
                                   static_cast<int>(low), static_cast<int>(high)};
        const EHandAnswer answer = Host().SetKnifeByHand(request);
        if (answer != EHandAnswer::NotOffered) {
            if (run != m_test.nStarted || !m_bTestRunning || answer == EHandAnswer::Refused)
                return;  // aborted (or another test begun) from the prompt
            m_knife.bSettled = true;
            m_nMode = kModeOnline;
            m_nPauseLeft = 1;
            return;
        }
    }
    if (!inBand && !m_knife.bSettled) {
        // Out of the band: one knife step, out of the beam (positive, brighter) when too dark,
        // into it when too bright, then a fresh sample before the brightness is judged again.
        const int direction = m_nBrightness < low ? +1 : -1;
        const int error = static_cast<int>(std::min<int64_t>(
            std::abs(static_cast<int64_t>(m_nBrightness) - m_nTargetBrightness), INT32_MAX));
        const double knife = m_pStage->m_dKnifePos;
        if (m_knife.nDirection == 0 || error < m_knife.nBestError) {
            m_knife.dBestPos = knife;
            m_knife.nBestError = error;
        }
        const bool reverses = m_knife.nDirection != 0 && direction != m_knife.nDirection;
        m_nMode = kModeOnline;
        m_nPauseLeft = m_sampling.AfterKnifeStep();
        if (reverses && m_knife.nReversals >= 1) {
            // Two reversals without landing inside: one knife step carries the brightness
            // across the whole band (a narrow slit). The knife goes back to where the
            // brightness came nearest the target, and that position is recorded.
            ++m_knife.nReversals;
            m_knife.bSettled = true;
            const double back = std::round((m_knife.dBestPos - knife) / kKnifeStep) * kKnifeStep;
            if (back != 0.0) {
                if (!m_pStage->MoveKnife(back)) moveFailed();
                return;
            }
            // It stands there already: this image is the one to record.
            m_nMode = kModeImage;
            m_nPauseLeft = 0;
        } else {
            if (m_knife.nSteps >= kMaxKnifeSteps) {
                StopTest("Automatic Test stopped at ROC step " + std::to_string(m_nStep + 1) + " of " +
                         std::to_string(m_nRocSteps) + ": the brightness did not reach the band " +
                         std::to_string(low) + ".." + std::to_string(high) + " after " +
                         std::to_string(kMaxKnifeSteps) +
                         " knife steps (1 mm of knife travel); it was last " +
                         std::to_string(m_nBrightness) +
                         ". Check the illumination, the mirror frame and the knife. " +
                         RowsKept(*this));
                return;
            }
            if (reverses) ++m_knife.nReversals;
            m_knife.nDirection = direction;
            ++m_knife.nSteps;
            if (!m_pStage->MoveKnife(direction * kKnifeStep)) moveFailed();
            return;
        }
    }

    // The refinement's rows are the precise readings' alone.
    if (m_refine.bActive) {
        RecordRefinementRow();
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
    ScanPreciseZones(m_nStep);
    double roc = m_pStage->m_dRocPos;
    // With the source fixed at the start position S, a zone nulls near 2 N - S, so halfway
    // between the stage and S gives back the zone's normal N (moving source: the stage itself).
    if (!m_bMovingSource) roc = (roc + m_dRocReference) * 0.5;
    m_pRocAtStep[m_nStep] = roc;
    if (m_refine.sweepKnife.size() != static_cast<size_t>(m_nRocSteps))
        m_refine.sweepKnife.assign(static_cast<size_t>(m_nRocSteps), 0.0);
    m_refine.sweepKnife[static_cast<size_t>(m_nStep)] = m_pStage->m_dKnifePos;
    const size_t row = static_cast<size_t>(m_nStep) * static_cast<size_t>(zones);
    for (int z = 0; z < zones; ++z) m_pRawData[row + static_cast<size_t>(z)] = m_pZoneDiff[z];
    if (!inBand) ++m_test.nOffBandSteps;
    m_knife = {};  // the next ROC position regulates anew
    m_test.nRecordedSteps = m_nStep + 1;

    if (m_nStep < m_nRocSteps - 1) {
        m_bRocMovePending = true;
        m_nPauseLeft = m_sampling.BeforeRocMove(m_nPause);
        return;
    }

    // The last position of the sweep is recorded: the refinement, when there is one to do,
    // comes before the evaluation.
    if (StartRefinement()) return;
    FinishTest();
}

void CLumetryDoc::FinishTest() {
    // The test is over before anything is shown, so ticks during the message boxes advance
    // nothing; the averaged image stays on screen.
    const int64_t low = static_cast<int64_t>(m_nTargetBrightness) - m_nTolerance;
    const int64_t high = static_cast<int64_t>(m_nTargetBrightness) + m_nTolerance;
    m_bTestRunning = false;
    if (!ComputeZoneResults(kReportFileName)) return;  // the error has been shown
    std::string message = std::string("Automatic Test completed, see file '") + kReportFileName + "' !";
    std::string notes = NoNullNote();
    if (m_test.nOffBandSteps > 0) {
        if (!notes.empty()) notes += "\n";
        notes += "At " + std::to_string(m_test.nOffBandSteps) + " of the " + std::to_string(m_nRocSteps) +
                 " ROC positions one knife step carried the brightness across the whole band " +
                 std::to_string(low) + ".." + std::to_string(high) +
                 "; the knife was left where it came nearest " + std::to_string(m_nTargetBrightness) + ".";
    }
    if (!notes.empty()) message += "\n\n" + notes;
    Host().OnTestCompleted(kReportFileName, message);
}
