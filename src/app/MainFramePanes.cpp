// The main window's panes around the view: the status bar, the stand log and the brightness
// curves, and what the window does as a test starts, ends or has to stop.
#include <QActionGroup>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include "MainFrame.h"
#include "QtDocHost.h"
#include "SimulatedStand.h"
#include "VirtualMirrorDlg.h"
#include "StatusPanel.h"
#include "doc/CommandTable.h"
#include "doc/DocProgress.h"
#include "doc/LumetryDoc.h"
#include "doc/TextFile.h"
#include "stage/StandAdvice.h"
#include "view/BrightnessCurves.h"
#include "view/LumetryView.h"
#include "view/ResultsTable.h"
#include "view/MirrorWindow.h"
#include "view/ResultsWindow.h"
#include "view/StandLog.h"

namespace {

constexpr const char* kRowsFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

}  // namespace

void CMainFrame::BuildPanes() {
    m_pStatus = new CStatusPanel(m_doc, *m_pView, *statusBar());

    m_pLog = new CStandLog;
    m_pLogPane = new QDockWidget("Stand Log", this);
    m_pLogPane->setObjectName("standLogPane");
    m_pLogPane->setWidget(m_pLog);
    addDockWidget(Qt::BottomDockWidgetArea, m_pLogPane);
    m_pLogPane->hide();

    m_pCurves = new CBrightnessCurves(m_doc);
    m_pCurvesPane = new QDockWidget("Brightness Curves", this);
    m_pCurvesPane->setObjectName("curvesPane");
    m_pCurvesPane->setWidget(m_pCurves);
    addDockWidget(Qt::RightDockWidgetArea, m_pCurvesPane);
    m_pCurvesPane->hide();

    // A pane that opens or closes takes its room from the window as far as the screen has it,
    // then from the picture; an opened log shows its newest lines. Both can be closed, moved
    // and floated.
    for (QDockWidget* pane : {m_pLogPane, m_pCurvesPane}) {
        pane->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        connect(pane, &QDockWidget::visibilityChanged, this, [this, pane](bool visible) {
            if (visible && pane == m_pLogPane) m_pLog->ScrollToEnd();
            if (!pane->isFloating()) m_pView->FitWindow();
        });
    }

    // A window of its own: the results need more room than a pane beside the picture has.
    m_pResults = new CResultsWindow(m_host, this);
    connect(m_pResults, &CResultsWindow::UnitChanged, this, [this](ELengthUnit unit) {
        if (m_pSettings) m_pSettings->setValue("units/length", unit == ELengthUnit::kInch ? "in" : "mm");
    });
    m_pResults->hide();
    m_pMirror = new CMirrorWindow(m_host, this);
    m_pMirror->hide();
    m_pResults->SetOutputCheck([this](const std::string& path) { return InputClash(path); });
    m_pMirror->SetOutputCheck([this](const std::string& path) { return InputClash(path); });
    // One click on the mirror window adds the test the program holds.
    connect(m_pMirror, &CMirrorWindow::AddCurrentTestRequested, this, [this] { Execute(kCmdAddTestToMirror); });
    m_pResultsAction = new QAction("Results...", this);
    m_pResultsAction->setToolTip("The figures, plots and zone table of the last test.");
    connect(m_pResultsAction, &QAction::triggered, this, [this] {
        if (m_doc.m_bResults) ShowResults();
    });

    // Behind the View popup's items, so that the command table's items keep their places.
    for (QMenu* popup : m_popups) {
        if (popup->title() != "&View") continue;
        m_paneActions.push_back(popup->addSeparator());
        m_paneActions.push_back(m_pLogPane->toggleViewAction());
        m_paneActions.push_back(m_pCurvesPane->toggleViewAction());
        m_paneActions.push_back(m_pResultsAction);
        m_paneActions.push_back(BuildZoomMenu()->menuAction());
        for (size_t i = 1; i < m_paneActions.size(); ++i) popup->addAction(m_paneActions[i]);
    }

    // The serial line's status texts, as it reports them. The log may go before the line does
    // (the document closes the port after the window has gone).
    if (m_doc.m_pStage) {
        QPointer<CStandLog> log = m_pLog;
        m_doc.m_pStage->m_status = [log](const std::string& text, bool error) {
            if (log) log->Append(text, error);
        };
    }
    connect(m_pView, &CLumetryView::Ticked, this, &CMainFrame::RefreshPanes);
}

QMenu* CMainFrame::BuildZoomMenu() {
    auto* menu = new QMenu("&Zoom", this);
    menu->setToolTipsVisible(true);
    auto* group = new QActionGroup(this);
    struct SZoom {
        const char* label;
        std::optional<double> zoom;
    };
    const SZoom zooms[] = {{"&Fit", std::nullopt}, {"&50 %", 0.5}, {"&100 %", 1.0}, {"&200 %", 2.0}};
    for (const SZoom& z : zooms) {
        QAction* action = menu->addAction(z.label);
        action->setCheckable(true);
        action->setChecked(z.zoom == m_pView->Zoom());
        action->setToolTip(z.zoom ? QString("The picture at %1 % of its pixels.").arg(*z.zoom * 100)
                                  : QString("The picture scaled down to the window, never enlarged."));
        group->addAction(action);
        const std::optional<double> zoom = z.zoom;
        connect(action, &QAction::triggered, this, [this, zoom] { m_pView->SetZoom(zoom); });
        m_zoomActions.push_back(action);
    }
    return menu;
}

CMainFrame::~CMainFrame() {
    // The panes hide as the window's children go; by then there is no window to refit.
    for (QDockWidget* pane : {m_pLogPane, m_pCurvesPane})
        if (pane) disconnect(pane, nullptr, this, nullptr);
}

void CMainFrame::RefreshPanes() {
    const bool running = m_doc.m_bTestRunning;
    if (running && !m_bTestSeenRunning) {
        m_strStopReason.clear();
        m_pStatus->TestStarted();
        const double roc = m_doc.m_pStage ? m_doc.m_pStage->m_dRocPos : 0.0;
        m_pLog->AppendNote("Test started: " + std::to_string(m_doc.m_nRocSteps) + " ROC steps of " +
                           FormatFixed(m_doc.m_dRocIncrement, 3) + " mm from " +
                           FormatFixed(roc, 3) + " mm");
        // The curves grow as the rows come in; the window makes room beside the picture.
        if (!m_pCurvesPane->isVisible()) m_pCurvesPane->show();
        // The last test's results are gone; an open results window says so.
        if (m_pResults->isVisible()) m_pResults->Load(m_doc);
    } else if (!running && m_bTestSeenRunning) {
        using EOutcome = CStatusPanel::EOutcome;
        const EOutcome outcome = m_doc.m_bResults          ? EOutcome::Completed
                                 : !m_strStopReason.empty() ? EOutcome::Stopped
                                                            : EOutcome::Aborted;
        m_pStatus->TestEnded(outcome, m_strStopReason);
        if (outcome == EOutcome::Completed) m_pLog->AppendNote("Test completed");
        if (outcome == EOutcome::Aborted) m_pLog->AppendNote("Test aborted");
        if (outcome == EOutcome::Completed) ShowResults();
        else if (m_pResults->isVisible()) m_pResults->Load(m_doc);
    }
    m_bTestSeenRunning = running;
    m_pStatus->Refresh();
    m_pCurves->Refresh();
}

void CMainFrame::ShowResults() {
    // Lengths in the unit of the settings, which the results window's own choice keeps.
    if (m_pSettings)
        m_pResults->SetUnit(m_pSettings->value("units/length", "mm").toString() == "in" ? ELengthUnit::kInch
                                                                                        : ELengthUnit::kMillimetre);
    m_pResults->Load(m_doc);
    if (!m_pResults->isVisible()) {
        m_pResults->resize(m_pResults->sizeHint());
        m_pResults->show();
        // The keys go to the zones' rows, not into a setting that a key would change.
        m_pResults->Table()->setFocus();
    }
    m_pResults->raise();
    m_pResults->activateWindow();
}

void CMainFrame::OnTestStopped(const std::string& reason) {
    m_strStopReason = reason.empty() ? std::string("the test had to stop.") : reason;
    m_pLog->AppendNote(m_strStopReason);  // the sequence's own words ("Automatic Test stopped: ...")
    m_pLogPane->show();
    m_pLogPane->raise();
    // The status bar tells where the test stopped while the message is up.
    RefreshPanes();

    const STestProgress p = TestProgress(m_doc);
    QMessageBox box(QMessageBox::Warning, kAppTitle, QString::fromStdString(m_strStopReason),
                    QMessageBox::NoButton, this);
    std::string more = "The stand log shows what the serial line reported.";
    // A line that failed says what to try about it.
    if (m_doc.m_pStage && !m_doc.m_pStage->LineError().empty())
        more = AdviseOnStand("", m_doc.m_pStage->m_strPort, m_doc.m_pStage->LineError()).strTry +
               " " + more;
    if (p.nRecorded > 0)
        more = "Save Recorded Rows... writes the rows recorded so far (the report's raw table) to "
               "a text file; Save Test Data keeps them in a test file, which loads again as a "
               "test that did not complete. " + more;
    box.setInformativeText(QString::fromStdString(more));
    QPushButton* save = nullptr;
    if (p.nRecorded > 0) {
        save = box.addButton("Save Recorded Rows...", QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Close);
        box.setDefaultButton(save);
    } else {
        box.addButton(QMessageBox::Ok);
    }
    box.exec();
    if (save && box.clickedButton() == save) SaveRecordedRows();
}

void CMainFrame::OnStandFailed(const SStandAdvice& advice) {
    m_pLog->AppendNote(advice.strWhat + " " + advice.strWhy);
    m_pLogPane->show();
    m_pLogPane->raise();
    RefreshPanes();
    QMessageBox box(QMessageBox::Warning, kAppTitle, QString::fromStdString(advice.strWhat),
                    QMessageBox::Ok, this);
    box.setInformativeText(QString::fromStdString(advice.strWhy + "\n\n" + advice.strTry));
    box.exec();
}

bool CMainFrame::SaveRecordedRows() {
    SaveFileRequest request;
    request.defaultExt = "txt";
    request.initialName = "recorded-rows.txt";
    request.filter = kRowsFilter;
    const auto path = m_host.AskSaveFileName(request);
    if (!path || path->empty()) return false;
    const std::string file = WithDefaultExtension(QString::fromStdString(*path), "txt").toStdString();
    if (auto clash = InputClash(file)) {
        m_host.MessageBox(*clash);
        return false;
    }
    std::string error;
    if (!m_doc.WriteRecordedRows(file, &error)) {
        m_host.MessageBox(error);
        return false;
    }
    m_doc.m_session.texts.push_back(file);
    m_pLog->AppendNote("Recorded rows saved to '" + file + "'");
    return true;
}

void CMainFrame::SetSimulatedStand(CSimulatedStand* stand) {
    m_pStand = stand;
    if (!stand || m_pVirtualMirror) return;
    // Before Help, beside the command table's menus: the stand's own, only on the virtual stand.
    auto* menu = new QMenu("Virtual S&tand", this);
    menu->setToolTipsVisible(true);
    m_pVirtualMirror = menu->addAction("&Mirror...");
    m_pVirtualMirror->setToolTip("The simulated mirror and stand: diameter, radius of curvature, "
                                 "conic, zonal errors, tester, slit, noise, picture size.");
    connect(m_pVirtualMirror, &QAction::triggered, this, [this] { OnVirtualMirror(); });
    connect(menu, &QMenu::aboutToShow, this, [this] { m_pVirtualMirror->setEnabled(!m_doc.m_bTestRunning); });
    QList<QAction*> bar = menuBar()->actions();
    menuBar()->insertMenu(bar.isEmpty() ? nullptr : bar.back(), menu);
}

bool CMainFrame::OnVirtualMirror() {
    if (!m_pStand || m_doc.m_bTestRunning) return false;
    CVirtualMirrorDlg dialog(*m_pStand, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    const RenderConfig chosen = dialog.Chosen();
    const RenderConfig before = m_pStand->Config();
    const double radius = chosen.mirror.dDiameter / 2;
    const bool parameters = m_doc.m_bMovingSource != chosen.bMovingSource ||
                            (dialog.MatchTest() && m_doc.m_dMirrorRadius != radius);
    // New parameters discard the last test's results, as Change Parameters does.
    if (parameters && !SaveResultsIfWanted("changing the test's parameters"))
        return false;
    std::string error;
    if (!m_pStand->Reconfigure(chosen, &error)) {
        m_host.MessageBox(error);
        return false;
    }
    // A mirror of another radius of curvature: the ROC axis stands 0.5 mm inside it again,
    // where the default test's sweep starts, and the controller is told so.
    if (chosen.mirror.dRoc != before.mirror.dRoc) {
        m_pStand->Stage().SetRocPosition(chosen.mirror.dRoc - 0.5);
        if (m_doc.m_pStage) m_doc.m_pStage->m_dRocPos = m_pStand->Stage().RocPosition();
    }
    if (parameters) {
        m_doc.m_bMovingSource = chosen.bMovingSource;
        if (dialog.MatchTest()) m_doc.m_dMirrorRadius = radius;
        m_doc.AllocateZoneArrays(false);
        m_doc.DiscardResults();
        m_pCurves->Redraw();
        if (m_pResults->isVisible()) m_pResults->Load(m_doc);
    }
    // Another mirror: the picture and the frame found on the old one no longer hold.
    m_doc.GoOnline();
    m_doc.m_bMirrorFound = false;
    m_doc.m_bShowFrame = false;
    const SMirrorShape& m = chosen.mirror;
    m_pLog->AppendNote("Virtual stand: a mirror of " + FormatFixed(m.dDiameter, 1) + " mm, ROC " +
                       FormatFixed(m.dRoc, 1) + " mm, conic " + FormatFixed(m.dConic, 3) + ", " +
                       std::to_string(m.zoneErrors.size()) + " zonal error(s), " +
                       (chosen.bMovingSource ? "moving" : "fixed") + " source, slit " +
                       FormatFixed(chosen.dSlitWidth, 3) + " mm, " + std::to_string(chosen.nWidth) +
                       " x " + std::to_string(chosen.nHeight) +
                       " pixels; Collect Samples and Find Mirror again");
    m_pView->OnUpdate();
    RefreshPanes();
    return true;
}
