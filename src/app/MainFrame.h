// The main window: the view in the middle, the menu bar and the accelerators of the command
// table, and the framework's share of the commands (files, recent files, about, exit).
#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "RecentFileList.h"

class CDocHost;
class CLumetryDoc;
class CLumetryView;
class QAction;
class QMenu;
class QSettings;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // settings: where the recent-file list lives (not owned; null keeps it in memory).
    CMainFrame(CLumetryDoc& doc, CDocHost& host, QSettings* settings, QWidget* parent = nullptr);

    CLumetryView* View() const { return m_pView; }
    CLumetryDoc& Document() const { return m_doc; }
    CRecentFileList& RecentFiles() { return m_recent; }

    // The menu bar's popups in order, and the menu item of a command (the first recent-file
    // entry for kCmdFileMru1; the disabled "Recent File" placeholder is RecentPlaceholder()).
    const std::vector<QMenu*>& Popups() const { return m_popups; }
    QAction* MenuAction(int id) const;
    QAction* RecentPlaceholder() const { return m_pRecentPlaceholder; }
    QAction* RecentAction(int index) const;
    // The accelerator actions, one per key of the table.
    const std::vector<QAction*>& AcceleratorActions() const { return m_accelerators; }

    // Applies the update rules of every item of one popup, as its opening does.
    void UpdatePopup(QMenu* popup);
    // Runs a command as its menu item or accelerator would; nothing while its rule disables it.
    void Execute(int id);

    // The framework's file commands. Open returns false after telling the user why.
    bool OpenDocumentFile(const QString& path);
    bool OnFileSave();
    bool OnFileSaveAs();
    void OnFileOpen();
    void OnFileNew();
    void OnAppAbout();
    void UpdateTitle();

protected:
    // The open dialog; nothing when cancelled. The tests answer it.
    virtual std::optional<QString> AskOpenFileName();
    virtual void ShowAbout();

private:
    void BuildMenus();
    void BuildAccelerators();
    void UpdateRecentEntries();
    bool SaveTo(const QString& path);
    bool CommandEnabled(int id) const;

    CLumetryDoc& m_doc;
    CDocHost& m_host;
    CLumetryView* m_pView = nullptr;
    CRecentFileList m_recent;
    std::vector<QMenu*> m_popups;
    std::map<int, QAction*> m_actions;
    QAction* m_pRecentPlaceholder = nullptr;
    std::vector<QAction*> m_recentActions;
    std::vector<QAction*> m_accelerators;
};
