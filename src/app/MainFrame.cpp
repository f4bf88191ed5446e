#include "MainFrame.h"

#include <set>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "AboutDlg.h"
#include "QtDocHost.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"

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
    : QMainWindow(parent), m_doc(doc), m_host(host), m_recent(settings) {
    m_pView = new CLumetryView(doc, this);
    setCentralWidget(m_pView);
    BuildMenus();
    BuildAccelerators();
    UpdateTitle();
}

void CMainFrame::BuildMenus() {
    for (const MenuPopup& popup : MenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.label));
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
            // A "\t" in the label shows the rest as the shortcut text, as the resource meant it.
            QAction* action = menu->addAction(QString::fromUtf8(item.label));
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
    const CommandContext context{m_doc, m_pView && m_pView->CaptureExists(), m_recent.IsEmpty()};
    for (const auto& [id, action] : m_actions) {
        if (!popup->actions().contains(action)) continue;
        const CommandState state = QueryCommand(id, context);
        action->setEnabled(state.enabled);
        if (action->isCheckable()) action->setChecked(state.checked);
    }
    if (m_pRecentPlaceholder && popup->actions().contains(m_pRecentPlaceholder))
        UpdateRecentEntries();
}

void CMainFrame::UpdateRecentEntries() {
    const QStringList& entries = m_recent.Entries();
    m_pRecentPlaceholder->setVisible(entries.isEmpty());
    m_pRecentPlaceholder->setEnabled(false);
    for (int i = 0; i < static_cast<int>(m_recentActions.size()); ++i) {
        QAction* action = m_recentActions[i];
        const bool used = i < entries.size();
        action->setVisible(used);
        action->setEnabled(used);
        if (used) {
            QString shown = QDir::toNativeSeparators(entries[i]);
            shown.replace('&', "&&");
            action->setText(QString("&%1 %2").arg(i + 1).arg(shown));
        }
    }
}

bool CMainFrame::CommandEnabled(int id) const {
    if (id >= kCmdFileMru1 && id < kCmdFileMru1 + kRecentFileCount)
        return id - kCmdFileMru1 < m_recent.Entries().size();
    const CommandContext context{m_doc, m_pView && m_pView->CaptureExists(), m_recent.IsEmpty()};
    return QueryCommand(id, context).enabled;
}

void CMainFrame::Execute(int id) {
    if (!CommandEnabled(id)) return;
    if (id >= kCmdFileMru1 && id < kCmdFileMru1 + kRecentFileCount) {
        const QString path = m_recent.Entries().value(id - kCmdFileMru1);
        // A file that no longer opens leaves the list, as the framework does.
        if (!path.isEmpty() && !OpenDocumentFile(path)) m_recent.Remove(path);
        return;
    }
    switch (HandlerOf(id)) {
    case CommandHandler::None:
        return;
    case CommandHandler::Document:
        if (ExecuteDocumentCommand(m_doc, id) && m_pView) m_pView->update();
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
        return;
    case CommandHandler::Framework:
        switch (id) {
        case kCmdFileNew: OnFileNew(); break;
        case kCmdFileOpen: OnFileOpen(); break;
        case kCmdFileSave: OnFileSave(); break;
        case kCmdFileSaveAs: OnFileSaveAs(); break;
        case kCmdAppAbout: OnAppAbout(); break;
        case kCmdAppExit: close(); break;
        default: break;
        }
        return;
    }
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(QString::fromStdString(m_doc.GetTitle()) + " - " + kAppTitle);
}

void CMainFrame::OnFileNew() {
    // The document keeps its state; only its file name goes. It is never marked modified, so
    // there is nothing to ask.
    m_doc.OnNewDocument();
    UpdateTitle();
    if (m_pView) m_pView->OnUpdate();
}

std::optional<QString> CMainFrame::AskOpenFileName() {
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), QtFilterFromResource(kLumFilter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void CMainFrame::OnFileOpen() {
    if (const auto path = AskOpenFileName()) OpenDocumentFile(*path);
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
    return SaveTo(WithDefaultExtension(QString::fromStdString(*path), kLumExt));
}

void CMainFrame::OnAppAbout() {
    ShowAbout();
}

void CMainFrame::ShowAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}
