/*
 * Runs a whole test without a user, saves its results window as a picture and reports by Finished.
 * Start sends the first command; each tick of the view then calls OnTick, which looks at the
 * document and moves on only when the work of the present phase shows as done. A step that fails
 * goes to Fail, which ends the run, and once the phase is done further ticks do nothing.
 */
#include "ResultsScreenshot.h"

#include <cstdio>

#include <QCoreApplication>

#include "MainFrame.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"
#include "view/ResultsWindow.h"

CResultsScreenshot::CResultsScreenshot(CMainFrame& frame, std::string path, QObject* parent)
    : QObject(parent), m_frame(frame), m_strPath(std::move(path)) {}

void CResultsScreenshot::Start() {
    connect(m_frame.View(), &CLumetryView::Ticked, this, &CResultsScreenshot::OnTick);
    m_ePhase = EPhase::kSampling;
    m_frame.Execute(kCmdCollectSamples);
}

void CResultsScreenshot::OnTick() {
    const CLumetryDoc& doc = m_frame.Document();
    switch (m_ePhase) {
    case EPhase::kSampling:
        // The five frames are in once the grey image is shown.
        if (doc.m_bSampled && doc.m_nMode == kModeImage) StartTest();
        return;
    case EPhase::kTesting:
        if (doc.m_bTestRunning) return;
        if (!doc.m_bResults) return Fail("the test did not complete");
        Save();
        return;
    default:
        return;
    }
}

void CResultsScreenshot::StartTest() {
    // The reference stays on the live document, so the check after each Execute reads what that
    // command left there.
    const CLumetryDoc& doc = m_frame.Document();
    m_frame.Execute(kCmdFindMirror);
    if (!doc.m_bMirrorFound) return Fail("the mirror was not found in the sampled image");
    m_frame.Execute(kCmdRocAutomatic);
    m_frame.Execute(kCmdKnifeAutomatic);
    if (!doc.m_pStage || !doc.m_pStage->m_bRocAuto || !doc.m_pStage->m_bKnifeAuto)
        return Fail("the axes cannot be automatic without the virtual stand's serial port");
    // The ROC input is answered with the position the stand reports.
    m_frame.Execute(kCmdStartTest);
    if (!doc.m_bTestRunning) return Fail("the test did not start");
    m_ePhase = EPhase::kTesting;
}

void CResultsScreenshot::Save() {
    // Set before processEvents, which can deliver another tick: OnTick then finds kDone and does
    // not save a second time.
    m_ePhase = EPhase::kDone;
    CResultsWindow* results = m_frame.Results();
    if (!results->isVisible()) return Fail("the results window did not open");
    // Laid out and painted as it is on the screen before it is taken.
    QCoreApplication::processEvents();
    std::string error;
    if (!results->SavePng(m_strPath, &error)) return Fail(error);
    emit Finished(0);
}

void CResultsScreenshot::Fail(const std::string& why) {
    m_ePhase = EPhase::kDone;
    std::fprintf(stderr, "zonalyze: no results picture written to '%s': %s\n", m_strPath.c_str(), why.c_str());
    emit Finished(1);
}
