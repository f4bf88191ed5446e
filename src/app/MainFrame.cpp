#include "MainFrame.h"

#include <set>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>

#include "AboutDlg.h"
#include "QtDocHost.h"
#include "doc/CommandTable.h"
#include "doc/DocProgress.h"
#include "doc/LumetryDoc.h"
#include "view/BrightnessCurves.h"
#include "view/LumetryView.h"
#include "view/MirrorWindow.h"
#include "view/ResultsWindow.h"

namespace {

constexpr const char* kLumFilter = "Lumetry Test Data (*.lum)|*.lum|All Files (*.*)|*.*||";
constexpr const char* kLumExt = "lum";
constexpr const char* kBadFormat = "Unexpected file format.";

// Items that carry a check mark in some state; the others never show one.
const std::set<int> kCheckable = {
    kCmdViewOnline,     kCmdViewImage,       kCmdRocAutomatic, kCmdRocManual, kCmdKnifeAutomatic,
    kCmdKnifeManual,    kCmdShowMirrorFrame, kCmdShowGraph,    kCmdStartTest,
};

// A failed load or save: the framework's message, then the reason when it adds something.
std::string FileMessage(const char* headline, const std::string& reason) {
    if (reason == kBadFormat) return kBadFormat;
    if (reason.empty()) return headline;
    return std::string(headline) + "\n" + reason;
}

}  // namespace

CMainFrame::CMainFrame(CLumetryDoc& doc, CDocHost& host, QSettings* settings, QWidget* parent)
    : QMainWindow(parent), m_doc(doc), m_host(host), m_recent(settings), m_pSettings(settings) {
    m_pView = new CLumetryView(doc);
    m_pView->SetCaptureHost(&m_captureHost);
    // The picture scales down to the room it has; at a fixed zoom larger than the window the
    // area scrolls it.
    auto* area = new QScrollArea(this);
    area->setObjectName("pictureArea");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(m_pView);
    setCentralWidget(area);
    BuildMenus();
    BuildAccelerators();
    BuildPanes();
    UpdateTitle();
}

void CMainFrame::BuildMenus() {
    for (const MenuPopup& popup : MenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.Shown()));
        menu->setToolTipsVisible(true);  // why an item is disabled, where one says so
        m_popups.push_back(menu);
        for (const MenuItem& item : popup.items) {
            if (item.IsSeparator()) {
                menu->addSeparator();
                continue;
            }
            if (item.id == kCmdFileMru1) {
                // The placeholder while the list is empty, the entries in its place otherwise.
                m_pRecentPlaceholder = menu->addAction(QString::fromUtf8(item.label));
                m_pRecentPlaceholder->setEnabled(false);
                for (int i = 0; i < kRecentFileCount; ++i) {
                    QAction* entry = menu->addAction(QString());
                    entry->setVisible(false);
                    connect(entry, &QAction::triggered, this, [this, i] { Execute(kCmdFileMru1 + i); });
                    m_recentActions.push_back(entry);
                }
                continue;
            }
            // A "\t" in the label shows the rest as the shortcut text, as the resource meant it;
            // the keys of the table are shown the same way (the accelerators bind them).
            QString label = QString::fromUtf8(item.label);
            if (item.keys) label += '\t' + QKeySequence::fromString(item.keys, QKeySequence::PortableText).toString(QKeySequence::NativeText);
            QAction* action = menu->addAction(label);
            if (item.tip) action->setToolTip(QString::fromUtf8(item.tip));
            action->setCheckable(kCheckable.count(item.id) > 0);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
            m_actions[id] = action;
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdatePopup(menu); });
    }
}

void CMainFrame::BuildAccelerators() {
    for (const Accelerator& accel : Accelerators()) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence::fromString(accel.keys, QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = accel.id;
        connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
        addAction(action);
        m_accelerators.push_back(action);
    }
}

QAction* CMainFrame::MenuAction(int id) const {
    if (id >= kCmdFileMru1 && id < kCmdFileMru1 + kRecentFileCount)
        return RecentAction(id - kCmdFileMru1);
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction* CMainFrame::RecentAction(int index) const {
    if (index < 0 || index >= static_cast<int>(m_recentActions.size())) return nullptr;
    return m_recentActions[index];
}

void CMainFrame::UpdatePopup(QMenu* popup) {
    for (const auto& [id, action] : m_actions) {
        if (!popup->actions().contains(action)) continue;
        const CommandState state = StateOf(id);
        action->setEnabled(state.enabled);
        if (action->isCheckable()) action->setChecked(state.checked);
    }
    if (QAction* format = MenuAction(kCmdCaptureFormat); format && popup->actions().contains(format))
        format->setToolTip(format->isEnabled() ? QString()
                                               : QStringLiteral("No camera is ready: File > Source... picks one."));
    if (m_pRecentPlaceholder && popup->actions().contains(m_pRecentPlaceholder))
        UpdateRecentEntries();
    if (m_pResultsAction && popup->actions().contains(m_pResultsAction))
        m_pResultsAction->setEnabled(m_doc.m_bResults);
}

void CMainFrame::UpdateRecentEntries() {
    const QStringList& entries = m_recent.Entries();
    m_pRecentPlaceholder->setVisible(entries.isEmpty());
    m_pRecentPlaceholder->setEnabled(false);
    for (int i = 0; i < static_cast<int>(m_recentActions.size()); ++i) {
        QAction* action = m_recentActions[i];
        const bool used = i < entries.size();
        action->setVisible(used);
        // While a test runs, opening a file would replace the arrays it records into.
        action->setEnabled(used && StateOf(kCmdFileMru1 + i).enabled);
        if (used) {
            QString shown = QDir::toNativeSeparators(entries[i]);
            shown.replace('&', "&&");
            action->setText(QString("&%1 %2").arg(i + 1).arg(shown));
        }
    }
}

CommandState CMainFrame::StateOf(int id) const {
    const CommandContext context{m_doc, m_pView && m_pView->CaptureExists(), m_recent.IsEmpty()};
    CommandState state = QueryCommand(id, context);
    if (id >= kCmdFileMru1 && id < kCmdFileMru1 + kRecentFileCount)
        state.enabled = state.enabled && id - kCmdFileMru1 < m_recent.Entries().size();
    // Source... also picks a camera when none could be opened.
    if (id == kCmdCaptureSource && m_pView && m_pView->SourceCanBeChosen()) state.enabled = true;
    if (id == kCmdAddTestToMirror) state.enabled = state.enabled && m_pMirror && m_pMirror->IsOpen();
    return state;
}

bool CMainFrame::CommandEnabled(int id) const { return StateOf(id).enabled; }

void CMainFrame::Execute(int id) {
    if (!CommandEnabled(id)) return;
    if (id >= kCmdFileMru1 && id < kCmdFileMru1 + kRecentFileCount) {
        const QString path = m_recent.Entries().value(id - kCmdFileMru1);
        if (!path.isEmpty()) OpenAfterAsking(path, true);
        return;
    }
    switch (HandlerOf(id)) {
    case CommandHandler::None:
        return;
    case CommandHandler::Document:
        // A new test clears the results of the last one.
        if (id == kCmdStartTest && !SaveResultsIfWanted("starting a new test")) return;
        // New parameters reallocate the table a stopped test's rows are in (results have the
        // document's own question).
        if (id == kCmdChangeParameters && !m_doc.m_bTestRunning && !m_doc.m_bResults &&
            !SaveResultsIfWanted("changing the test's parameters"))
            return;
        if (ExecuteDocumentCommand(m_doc, id) && m_pView) m_pView->update();
        // New parameters can reallocate the table the curves draw, and discard the results.
        if (id == kCmdChangeParameters) {
            m_pCurves->Redraw();
            if (m_pResults->isVisible()) m_pResults->Load(m_doc);
        }
        // The stand's line may have opened, the test started or stopped.
        RefreshPanes();
        return;
    case CommandHandler::View:
        if (!m_pView) return;
        switch (id) {
        case kCmdCaptureFormat: m_pView->OnCaptureFormat(); break;
        case kCmdCaptureSource: m_pView->OnCaptureSource(); break;
        case kCmdMirrorBigger: m_pView->OnMirrorBigger(); break;
        case kCmdMirrorSmaller: m_pView->OnMirrorSmaller(); break;
        case kCmdMirrorUp: m_pView->OnMirrorUp(); break;
        case kCmdMirrorDown: m_pView->OnMirrorDown(); break;
        case kCmdMirrorLeft: m_pView->OnMirrorLeft(); break;
        case kCmdMirrorRight: m_pView->OnMirrorRight(); break;
        default: break;
        }
        RefreshPanes();  // a dialog may have changed the camera
        return;
    case CommandHandler::Framework:
        switch (id) {
        case kCmdFileNew: OnFileNew(); break;
        case kCmdFileOpen: OnFileOpen(); break;
        case kCmdFileSave: OnFileSave(); break;
        case kCmdFileSaveAs: OnFileSaveAs(); break;
        case kCmdAppAbout: OnAppAbout(); break;
        case kCmdAppExit: close(); break;
        case kCmdNewFromReadings: OnNewFromReadings(); break;
        case kCmdCouderMask: OnCouderMask(); break;
        case kCmdImportWavefront: OnImportWavefront(); break;
        case kCmdExportCompleteCsv:
        case kCmdExportWavefront:
        case kCmdExportZernikes:
        case kCmdExportFoucault2: OnFormatExport(id); break;
        case kCmdNewMirror: OnNewMirror(); break;
        case kCmdOpenMirror: OnOpenMirror(); break;
        case kCmdAddTestToMirror: OnAddTestToMirror(); break;
        default: break;
        }
        return;
    }
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(QString::fromStdString(m_doc.GetTitle()) + " - " + kAppTitle);
}

void CMainFrame::OnFileNew() {
    // The document keeps its state; only its file name goes. Results not yet saved would
    // lose the file they belong to, so they are offered first.
    if (!SaveResultsIfWanted("starting a new document")) return;
    m_doc.OnNewDocument();
    // A new document has no results: they belonged to the file (or the test) it replaces.
    m_doc.DiscardResults();
    UpdateTitle();
    if (m_pResults->isVisible()) {
        m_pResults->Load(m_doc);
        m_pResults->hide();
    }
    if (m_pView) m_pView->OnUpdate();
}

std::optional<QString> CMainFrame::AskOpenFileName() {
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), QtFilterFromResource(kLumFilter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void CMainFrame::OnFileOpen() {
    if (const auto path = AskOpenFileName()) OpenAfterAsking(*path, false);
}

bool CMainFrame::OpenAfterAsking(const QString& path, bool fromRecentList) {
    if (!SaveResultsIfWanted("loading another file")) return false;
    if (OpenDocumentFile(path)) return true;
    // An entry whose file is only unreadable for now (a disk not mounted, a permission) stays.
    if (fromRecentList && !QFileInfo::exists(path)) m_recent.Remove(path);
    return false;
}

bool CMainFrame::OpenDocumentFile(const QString& path) {
    std::string error;
    if (!m_doc.LoadFile(path.toStdString(), &error)) {
        m_host.MessageBox(FileMessage("Failed to open document.", error));
        UpdateTitle();
        return false;
    }
    m_recent.Add(path);
    UpdateTitle();
    if (m_pCurves) m_pCurves->Redraw();
    // A file with a test's results opens them; one without clears an open results window.
    if (m_doc.m_bResults) ShowResults();
    else if (m_pResults->isVisible()) m_pResults->Load(m_doc);
    RefreshPanes();
    if (m_pView) m_pView->OnUpdate();
    return true;
}

bool CMainFrame::SaveTo(const QString& path) {
    std::string error;
    if (!m_doc.SaveFile(path.toStdString(), &error)) {
        m_host.MessageBox(FileMessage("Failed to save document.", error));
        return false;
    }
    m_recent.Add(path);
    UpdateTitle();
    if (m_pResults->isVisible()) m_pResults->Load(m_doc);  // the results under the file's name
    return true;
}

bool CMainFrame::OnFileSave() {
    if (m_doc.m_strPathName.empty()) return OnFileSaveAs();
    return SaveTo(QString::fromStdString(m_doc.m_strPathName));
}

bool CMainFrame::OnFileSaveAs() {
    SaveFileRequest request;
    request.defaultExt = kLumExt;
    request.filter = kLumFilter;
    // A document without a file is offered under its title with the default extension.
    request.initialName = m_doc.m_strPathName.empty() ? m_doc.GetTitle() + "." + kLumExt
                                                      : m_doc.m_strPathName;
    const auto path = m_host.AskSaveFileName(request);
    if (!path || path->empty()) return false;
    const QString target = WithDefaultExtension(QString::fromStdString(*path), kLumExt);
    // Saved over the report, the test would be gone with the next test's report.
    if (auto clash = m_doc.OutputClash(target.toStdString(), true)) {
        m_host.MessageBox(FileMessage("Failed to save document.", *clash));
        return false;
    }
    return SaveTo(target);
}

bool CMainFrame::SaveResultsIfWanted(const QString& before) {
    if (!m_doc.HasUnsavedTest()) return true;
    // A stopped test's rows are saved as the test data file's rows of a test that did not
    // complete; they load again as such.
    const QString what = m_doc.m_bResults ? "The results of the test are not saved."
                                          : "The rows of the stopped test are not saved.";
    QMessageBox box(QMessageBox::Question, kAppTitle, what,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText("Save them to a test data file before " + before + "?");
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save: return OnFileSave();
    case QMessageBox::Discard: return true;
    default: return false;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_doc.m_bTestRunning) {
        const STestProgress p = TestProgress(m_doc);
        QMessageBox box(QMessageBox::Warning, kAppTitle,
                        QString::fromStdString("A test is running (" + TestStepText(p) + ")."),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText("Stop it and close the program? The rows recorded so far can be saved next.");
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        m_doc.OnAbortTest();
        RefreshPanes();
    }
    if (!SaveResultsIfWanted("closing the program")) {
        event->ignore();
        return;
    }
    m_pResults->close();
    event->accept();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous() || m_bFittedOnShow) return;
    m_bFittedOnShow = true;
    // After the window system has framed the window, so the frame counts too.
    QTimer::singleShot(0, this, [this] {
        if (m_pView) m_pView->FitWindow();
    });
}

void CMainFrame::OnAppAbout() {
    ShowAbout();
}

void CMainFrame::ShowAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}
