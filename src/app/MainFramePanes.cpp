// The main window's panes around the view: the status bar, the stand log and the brightness
// curves, and what the window does as a test starts, ends or has to stop.
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include "MainFrame.h"
#include "QtDocHost.h"
#include "StatusPanel.h"
#include "doc/CommandTable.h"
#include "doc/DocProgress.h"
#include "doc/LumetryDoc.h"
#include "doc/TextFile.h"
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

    // A pane that opens or closes takes its room from the window, not from the picture; an
    // opened log shows its newest lines.
    for (QDockWidget* pane : {m_pLogPane, m_pCurvesPane}) {
        connect(pane, &QDockWidget::visibilityChanged, this, [this, pane](bool visible) {
            if (visible && pane == m_pLogPane) m_pLog->ScrollToEnd();
            m_pView->OnUpdate();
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
    if (p.nRecorded > 0)
        more = "Save Recorded Rows... writes the rows recorded so far (the report's raw table) to "
               "a text file. " + more;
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

bool CMainFrame::SaveRecordedRows() {
    SaveFileRequest request;
    request.defaultExt = "txt";
    request.initialName = "recorded-rows.txt";
    request.filter = kRowsFilter;
    const auto path = m_host.AskSaveFileName(request);
    if (!path || path->empty()) return false;
    const std::string file = WithDefaultExtension(QString::fromStdString(*path), "txt").toStdString();
    std::string error;
    if (!m_doc.WriteRecordedRows(file, &error)) {
        m_host.MessageBox(error);
        return false;
    }
    m_pLog->AppendNote("Recorded rows saved to '" + file + "'");
    return true;
}
