// The main window: the view in the middle, the menu bar and the accelerators of the command
// table, and the framework's share of the commands (files, recent files, about, exit); around
// the view the status bar, the stand log and the brightness curves.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "AppCaptureHost.h"
#include "RecentFileList.h"
#include "mirror/MirrorNotebook.h"

class CBrightnessCurves;
class CDocHost;
class CLumetryDoc;
class CLumetryView;
class CReadingsEditor;
class CResultsWindow;
class CMirrorWindow;
class CSimulatedStand;
class CStandLog;
class CStatusPanel;
class QAction;
class QCloseEvent;
class QDockWidget;
class QMenu;
class QSettings;
class QShowEvent;
struct CommandState;
struct SStandAdvice;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // settings: where the recent-file list lives (not owned; null keeps it in memory).
    CMainFrame(CLumetryDoc& doc, CDocHost& host, QSettings* settings, QWidget* parent = nullptr);
    ~CMainFrame() override;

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
    // The window's own items behind the View popup's: a separator, "Stand Log" and
    // "Brightness Curves", which show and hide their panes, and "Results...", which opens the
    // results window while the document holds results.
    const std::vector<QAction*>& PaneActions() const { return m_paneActions; }
    QAction* ResultsAction() const { return m_pResultsAction; }
    // View > Zoom: Fit, 50 %, 100 %, 200 %, in that order.
    const std::vector<QAction*>& ZoomActions() const { return m_zoomActions; }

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

    // A running test had to stop: the message says why, the stand log opens, and the rows
    // recorded so far can be saved.
    void OnTestStopped(const std::string& reason);
    // An axis could not be made automatic: the log notes it in English beside the line's own
    // texts and opens, and a message says what failed, why and what to try.
    void OnStandFailed(const SStandAdvice& advice);
    // Asks for a file name and writes the rows recorded by the last test; false when cancelled
    // or failed (the failure shown).
    bool SaveRecordedRows();

    // The status bar, the log and the curves brought up to the document's state; runs after
    // every tick and command.
    void RefreshPanes();
    CStatusPanel* Status() const { return m_pStatus; }
    CStandLog* StandLog() const { return m_pLog; }
    QDockWidget* StandLogPane() const { return m_pLogPane; }
    CBrightnessCurves* Curves() const { return m_pCurves; }
    QDockWidget* CurvesPane() const { return m_pCurvesPane; }
    // The results window: opens by itself when a test completes and when a file with results
    // is loaded; shows the document's results afresh each time it is opened.
    CResultsWindow* Results() const { return m_pResults; }
    // On the virtual stand: a Virtual Stand menu whose Mirror... sets the simulated mirror
    // and stand (not owned).
    void SetSimulatedStand(CSimulatedStand* stand);
    QAction* VirtualMirrorAction() const { return m_pVirtualMirror; }
    // Virtual Stand > Mirror...: the dialog, then the stand set up anew; false when cancelled
    // or refused.
    bool OnVirtualMirror();
    void ShowResults();

    // Other programs' files and hand readings (MainFrameFormats.cpp). The readings editor of
    // File > New from Readings; null until it was first opened.
    CReadingsEditor* Readings() const { return m_pReadings; }
    void OnNewFromReadings();
    void OnCouderMask();
    void OnImportWavefront();
    // The further exports of the document's test: the complete CSV (its dialog offers the
    // classic one too), the interferogram program's wavefront and Zernike table, Foucault2.
    void OnFormatExport(int id);
    // The mirror's notebook (MainFrameMirror.cpp): its window, a mirror file made or opened,
    // and the document's evaluated test added to it with its orientation and note.
    CMirrorWindow* Mirror() const { return m_pMirror; }
    bool OpenMirrorFile(const QString& path);
    void OnNewMirror();
    void OnOpenMirror();
    void OnAddTestToMirror();
    // Why a window's output (a results or mirror picture, a PDF, a readings file) must not go
    // to `path`: it is the open test data file, one saved or opened this session, the report,
    // or the open mirror file or a test file it names. Nothing when it is a file of its own.
    std::optional<std::string> InputClash(const std::string& path) const;

protected:
    // The open dialog; nothing when cancelled. The tests answer it.
    virtual std::optional<QString> AskOpenFileName();
    virtual void ShowAbout();
    // The mirror's dialogs; nothing when cancelled. The tests answer them.
    virtual std::optional<QString> AskMirrorFileName(bool create);
    virtual std::optional<SMirrorInfo> AskNewMirror(const SMirrorInfo& proposal);
    virtual std::optional<std::pair<double, std::string>> AskTestOrientation(double last);
    // A test that runs, or results that are not saved, are not closed away without asking.
    void closeEvent(QCloseEvent* event) override;
    // Once shown, the window's decorations are known: it is fitted to the screen again.
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildAccelerators();
    void BuildPanes();
    QMenu* BuildZoomMenu();
    void UpdateRecentEntries();
    bool SaveTo(const QString& path);
    bool CommandEnabled(int id) const;
    CommandState StateOf(int id) const;
    // True when what follows may go on: the test's results (or a stopped test's rows) are
    // saved, were saved now, or the user chose not to save them. `before` ends the question
    // ("closing the program").
    bool SaveResultsIfWanted(const QString& before);
    // Open with the save question first; a recent entry leaves the list only when its file is
    // gone.
    bool OpenAfterAsking(const QString& path, bool fromRecentList);

    CLumetryDoc& m_doc;
    CDocHost& m_host;
    CLumetryView* m_pView = nullptr;
    CAppCaptureHost m_captureHost;

public:
    // The view's capture questions, answered by the program (the Source dialogs' switch).
    CAppCaptureHost& CaptureHost() { return m_captureHost; }
    CRecentFileList m_recent;
    std::vector<QMenu*> m_popups;
    std::map<int, QAction*> m_actions;
    QAction* m_pRecentPlaceholder = nullptr;
    std::vector<QAction*> m_recentActions;
    std::vector<QAction*> m_accelerators;
    std::vector<QAction*> m_paneActions;
    std::vector<QAction*> m_zoomActions;

    CStatusPanel* m_pStatus = nullptr;
    CStandLog* m_pLog = nullptr;
    QDockWidget* m_pLogPane = nullptr;
    CBrightnessCurves* m_pCurves = nullptr;
    QDockWidget* m_pCurvesPane = nullptr;
    CResultsWindow* m_pResults = nullptr;
    QAction* m_pResultsAction = nullptr;
    CSimulatedStand* m_pStand = nullptr;
    QAction* m_pVirtualMirror = nullptr;
    QSettings* m_pSettings = nullptr;
    CReadingsEditor* m_pReadings = nullptr;
    CMirrorWindow* m_pMirror = nullptr;
    bool m_bTestSeenRunning = false;
    bool m_bFittedOnShow = false;
    std::string m_strStopReason;  // why the running or last test stopped, if it was stopped
};
