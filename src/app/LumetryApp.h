// The application: the port choice before any window, then the document, its main window and
// view, and the frame source (camera or virtual stand).
#pragma once

#include <memory>
#include <string>

#include <QApplication>

#include "AppOptions.h"

class CFrameSource;
class CGrblStand;
class CLumetryDoc;
class CMainFrame;
class CQtDocHost;
class CResultsScreenshot;
class CSimulatedStand;
class QSettings;

class CLumetryApp : public QApplication {
    Q_OBJECT
public:
    CLumetryApp(int& argc, char** argv);
    ~CLumetryApp() override;

    // The start-up sequence; false ends the program with ExitCode().
    bool InitInstance();
    int ExitCode() const { return m_nExitCode; }

    CMainFrame* MainFrame() const { return m_pFrame.get(); }

    // The serial port chosen at start-up (a device path), empty for none. Fixed from then on.
    std::string m_strComPort;

private:
    std::string ChoosePort();
    // Sets up the camera chosen in a Source dialog (a device path, indi:..., virtual) in place
    // of the current one.
    void SwitchCamera(const std::string& id);
    // The first steps of the unattended pictures: a sample of the evenly lit mirror, then
    // Find Mirror (which brings the virtual knife in).
    void SampleAndFindMirror();
    void RunScreenshot();
    void RunReadingsScreenshot();
    void RunManualScreenshot();
    // A whole-window picture saved as the screen shows it (the window and, over it, `over`).
    bool SaveWindowPicture(const std::string& path, QWidget* over = nullptr);
    void SaveMirrorScreenshot();

    SAppOptions m_options;
    int m_nExitCode = 0;
    std::unique_ptr<QSettings> m_pSettings;
    std::unique_ptr<CSimulatedStand> m_pStand;
    std::unique_ptr<CFrameSource> m_pCamera;
    std::unique_ptr<CQtDocHost> m_pHost;
    std::unique_ptr<CLumetryDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<CResultsScreenshot> m_pResultsShot;
    // What moves the stand (the port dialog's or the command line's choice) and the G-code
    // board the stage controller drives, if it is one.
    SStandChoice m_standChoice;
    std::shared_ptr<CGrblStand> m_pBoard;
};
