#include "LumetryApp.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QComboBox>
#include <QMessageBox>
#include <QSettings>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "AboutDlg.h"
#include "CameraSource.h"
#include "ComPortDlg.h"
#include "MainFrame.h"
#include "ManualPromptDlg.h"
#include "RocInputDlg.h"
#include "QtDocHost.h"
#include "ReadingsEditor.h"
#include "ResultsScreenshot.h"
#include "SerialPortList.h"
#include "SimulatedStand.h"
#include "capture/CameraChoices.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "imaging/PumpHook.h"
#include "stage/GrblStand.h"
#include "view/LumetryView.h"
#include "view/ResultsWindow.h"
#include "view/MirrorWindow.h"

namespace {

// The desktop menu starts the program wherever its launcher stands, often in "/": the report
// zonalyze.txt and the file dialogs belong in the user's home folder.
bool EnterHomeFolder() {
    const char* env = std::getenv("HOME");
    const passwd* user = getpwuid(getuid());
    const std::string home = env && *env ? env : user ? user->pw_dir : "";
    if (!home.empty() && ::chdir(home.c_str()) == 0) return true;
    const int err = errno;
    const std::string text = home.empty()
        ? std::string("Cannot work in the home folder: it is not known.")
        : "Cannot work in the home folder '" + home + "': " + std::strerror(err);
    std::fprintf(stderr, "zonalyze: %s\n", text.c_str());
    QMessageBox::critical(nullptr, kAppTitle, QString::fromStdString(text));
    return false;
}

}  // namespace

CLumetryApp::CLumetryApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(kAppTitle);
    setApplicationVersion("1.0.0");
    // The desktop entry's name lets the desktop find the icon too where windows carry none.
    setDesktopFileName("zonalyze");
    setWindowIcon(ProgramIcon());
}

CLumetryApp::~CLumetryApp() {
    SetPumpPendingMessages({});
    // The window goes first, while the document its view draws still exists; the document
    // then returns the axes to manual before its host goes.
    if (m_pHost) {
        m_pHost->SetView(nullptr);
        m_pHost->SetDocument(nullptr);
        m_pHost->SetStandHand(nullptr);
    }
    m_pResultsShot.reset();
    m_pFrame.reset();
    if (m_pStand) m_pStand->SetDocument(nullptr);
    m_pDoc.reset();
}

std::string CLumetryApp::ChoosePort() {
    m_standChoice = m_options.stand;
    // The virtual stand is what it was started as.
    if (m_pStand) m_standChoice.bGrbl = m_pStand->IsGrbl();
    if (m_options.port) return *m_options.port;
    // The unattended test drives the virtual stand's own controller.
    if (!m_options.screenshotResults.empty() && m_pStand) return m_pStand->SlavePath();
    // The unattended picture of the window moves nothing: the stand is worked by hand, and no
    // dialog waits for an answer nobody gives.
    if (!m_options.screenshot.empty() || !m_options.screenshotReadings.empty() ||
        !m_options.screenshotManual.empty() || !m_options.screenshotMirror.empty())
        return "";
    std::vector<std::string> ports = ListSerialPorts();
    std::string preselect;
    if (m_pStand) {
        preselect = m_pStand->SlavePath();
        ports.insert(ports.begin(), preselect);
    }
    CComPortDlg dialog(ports, preselect);
    if (m_standChoice.bGrbl) dialog.StandBox()->setCurrentIndex(1);
    if (dialog.exec() == QDialog::Accepted && !m_options.standGiven) m_standChoice = dialog.Choice();
    return dialog.PortPath();
}

bool CLumetryApp::InitInstance() {
    std::string error;
    QStringList args = arguments();
    if (!args.isEmpty()) args.removeFirst();
    const auto options = ParseAppOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "zonalyze: %s\n%s", error.c_str(), AppUsage());
        m_nExitCode = 2;
        return false;
    }
    m_options = *options;
    if (m_options.help) {
        std::fputs(AppUsage(), stdout);
        m_nExitCode = 0;
        return false;
    }

    if (m_options.home && !EnterHomeFolder()) {
        m_nExitCode = 1;
        return false;
    }

    m_pSettings = std::make_unique<QSettings>("Local AppWizard-Generated Applications", kAppTitle);
    SetPumpPendingMessages([] { QCoreApplication::processEvents(); });

    if (m_options.simulate) {
        m_pStand = std::make_unique<CSimulatedStand>(m_options.simWidth, m_options.simHeight,
                                                     m_options.stand.bGrbl, m_options.physics);
        if (m_pStand->IsOpen()) {
            RenderConfig config = m_pStand->Config();
            config.mirror.astigmatism.dSurfacePvNm = m_options.astigmatismNm;
            config.mirror.astigmatism.dAxisDeg = m_options.astigmatismAxisDeg;
            config.mirror.dRotationDeg = m_options.rotationDeg;
            std::string why;
            if (!m_pStand->Reconfigure(config, &why)) {
                std::fprintf(stderr, "zonalyze: %s\n", why.c_str());
                m_nExitCode = 2;
                return false;
            }
        }
        if (!m_pStand->IsOpen()) {
            std::fprintf(stderr, "zonalyze: the virtual test stand could not start: %s\n",
                         m_pStand->Error().c_str());
            m_nExitCode = 1;
            return false;
        }
    }

    // Before any window: the document's stage controller takes the port when it is made.
    m_strComPort = ChoosePort();

    m_pHost = std::make_unique<CQtDocHost>(m_strComPort);
    // Nobody answers the boxes of an unattended run: they go to standard error.
    m_pHost->SetUnattended(!m_options.screenshotResults.empty() || !m_options.screenshotReadings.empty() ||
                           !m_options.screenshotMirror.empty());
    m_pDoc = std::make_unique<CLumetryDoc>(*m_pHost);
    m_pBoard = AttachStandDrivers(*m_pDoc->m_pStage, m_strComPort, m_standChoice);
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, *m_pHost, m_pSettings.get());
    m_pHost->SetParentWidget(m_pFrame.get());
    m_pHost->SetView(m_pFrame->View());
    m_pHost->SetFrame(m_pFrame.get());
    m_pHost->SetDocument(m_pDoc.get());

    m_pFrame->CaptureHost().m_switchSource = [this](const std::string& id) { SwitchCamera(id); };
    m_pDoc->m_sampling.bCameraRate = m_options.cameraRate;
    m_pDoc->m_sampling.nFrames = m_options.frames;
    CLumetryView* view = m_pFrame->View();
    if (m_pStand) {
        m_pStand->SetDocument(m_pDoc.get());
        // Moves by hand on the virtual stand: the stand makes what the user confirms.
        m_pHost->SetStandHand(m_pStand.get());
        m_pFrame->SetSimulatedStand(m_pStand.get());
        view->SetFrameSource(m_pStand.get());
        view->SetTickInterval(m_options.tickMs);
    } else {
        m_pCamera = OpenCamera(m_options.camera);
        view->SetFrameSource(m_pCamera.get());
    }

    if (!m_options.document.empty() &&
        !m_pFrame->OpenDocumentFile(QString::fromStdString(m_options.document))) {
        m_nExitCode = 1;
        return false;
    }
    view->OnInitialUpdate();
    m_pFrame->show();
    if (!m_options.mirror.empty() && !m_pFrame->OpenMirrorFile(QString::fromStdString(m_options.mirror))) {
        m_nExitCode = 1;
        return false;
    }
    if (!m_options.screenshotMirror.empty()) QTimer::singleShot(0, this, [this] { SaveMirrorScreenshot(); });
    if (!m_options.screenshot.empty()) QTimer::singleShot(0, this, [this] { RunScreenshot(); });
    if (!m_options.screenshotManual.empty())
        QTimer::singleShot(0, this, [this] { RunManualScreenshot(); });
    if (!m_options.screenshotReadings.empty()) QTimer::singleShot(0, this, [this] { RunReadingsScreenshot(); });
    if (!m_options.screenshotResults.empty()) {
        m_pResultsShot = std::make_unique<CResultsScreenshot>(*m_pFrame, m_options.screenshotResults);
        connect(m_pResultsShot.get(), &CResultsScreenshot::Finished, this, [this](int code) { exit(code); });
        QTimer::singleShot(0, this, [this] { m_pResultsShot->Start(); });
    }
    return true;
}

void CLumetryApp::SampleAndFindMirror() {
    CLumetryView* view = m_pFrame->View();
    m_pDoc->OnCollectSamples();
    for (int i = 0; i < 2 * m_pDoc->m_sampling.FramesPerSample() && m_pDoc->m_nMode == kModeSampling; ++i)
        view->OnTimer();
    m_pDoc->OnFindMirror();
}

void CLumetryApp::SwitchCamera(const std::string& id) {
    CLumetryView* view = m_pFrame->View();
    if (CameraKindOf(id) == ECameraKind::Virtual) {
        if (!m_pStand) {
            auto stand = std::make_unique<CSimulatedStand>();
            if (!stand->IsOpen()) {
                QMessageBox::warning(m_pFrame.get(), kAppTitle,
                                     QString::fromStdString("The virtual camera could not start: " +
                                                            stand->Error()));
                return;
            }
            m_pStand = std::move(stand);
            m_pStand->SetDocument(m_pDoc.get());
            m_pFrame->SetSimulatedStand(m_pStand.get());
        }
        view->SetFrameSource(m_pStand.get());
        // The virtual camera shows the virtual stand: moves by hand are made there.
        m_pHost->SetStandHand(m_pStand.get());
        m_pCamera.reset();
    } else {
        m_pHost->SetStandHand(nullptr);
        auto camera = OpenCamera(id);
        view->SetFrameSource(camera.get());
        m_pCamera = std::move(camera);
    }
    view->OnUpdate();
}

void CLumetryApp::RunScreenshot() {
    // What a user does at the stand: a first sample with the mirror evenly lit, Find Mirror
    // (which brings the virtual knife in), a second sample of the knife-edge picture, Scan Zones.
    CLumetryView* view = m_pFrame->View();
    CLumetryDoc& doc = *m_pDoc;
    SampleAndFindMirror();
    doc.OnCollectSamples();
    for (int i = 0; i < 2 * doc.m_sampling.FramesPerSample() && doc.m_nMode == kModeSampling; ++i) view->OnTimer();
    if (doc.m_bMirrorFound && doc.m_bSampled) doc.OnScanZones();
    view->OnUpdate();
    processEvents();
    const bool ok = doc.m_bZonesScanned && SaveWindowPicture(m_options.screenshot);
    if (!ok) std::fprintf(stderr, "zonalyze: no screenshot written to '%s'\n", m_options.screenshot.c_str());
    exit(ok ? 0 : 1);
}

bool CLumetryApp::SaveWindowPicture(const std::string& path, QWidget* over) {
    processEvents();
    QPixmap picture = m_pFrame->grab(m_pFrame->rect());
    if (over && over->isVisible()) {
        // A dialog is a window of its own: drawn where it stands over the main window.
        QPainter painter(&picture);
        painter.drawPixmap(over->frameGeometry().topLeft() - m_pFrame->geometry().topLeft(),
                           over->grab(over->rect()));
    }
    return picture.save(QString::fromStdString(path));
}

void CLumetryApp::RunManualScreenshot() {
    // A user at the virtual stand with both axes by hand: sample, Find Mirror, Start Test with
    // the knife left well out of the beam, so the first ROC position asks for it to be set.
    CLumetryView* view = m_pFrame->View();
    CLumetryDoc& doc = *m_pDoc;
    SampleAndFindMirror();
    if (m_pStand) m_pStand->Stage().SetKnifePosition(0.03);
    // The ROC input is answered with what it offers, where the stand stands.
    QTimer rocInput;
    rocInput.setInterval(10);
    connect(&rocInput, &QTimer::timeout, this, [] {
        if (auto* dlg = qobject_cast<CRocInputDlg*>(activeModalWidget())) dlg->accept();
    });
    rocInput.start();
    bool saved = false, shown = false;
    m_pHost->m_onPromptShown = [&](CManualPromptDlg& prompt) {
        if (!prompt.Meter()) {
            prompt.DoneButton()->click();
            return;
        }
        shown = true;
        // The meter and the picture have caught up before the picture is taken.
        QTimer::singleShot(600, &prompt, [&] {
            saved = SaveWindowPicture(m_options.screenshotManual, &prompt);
            prompt.AbortButton()->click();
        });
    };
    m_pFrame->Execute(kCmdStartTest);
    for (int i = 0; i < 200 && doc.m_bTestRunning && !shown; ++i) view->OnTimer();
    m_pHost->m_onPromptShown = nullptr;
    if (!saved)
        std::fprintf(stderr, "zonalyze: no screenshot written to '%s'%s\n",
                     m_options.screenshotManual.c_str(), shown ? "" : ": the knife was not asked for");
    exit(saved ? 0 : 1);
}

void CLumetryApp::RunReadingsScreenshot() {
    // A Couder-mask session read by eye and typed in as a user would: the mirror first, then
    // the zones' edges of a four-zone mask and three fixed-source knife readings of each zone.
    m_pFrame->Execute(kCmdNewFromReadings);
    CReadingsEditor* editor = m_pFrame->Readings();
    if (!editor) {
        std::fprintf(stderr, "zonalyze: the readings editor did not open\n");
        exit(1);
        return;
    }
    SHandSession s;
    s.mirror.dDiameter = 200;
    s.mirror.dRoc = 2400;
    s.mirror.eKind = EReadingKind::kFixedSourceKnife;
    s.mirror.eRule = EZoneRadius::kCouder;
    editor->SetSession(s, "Couder mask, 200 mm f/6, by eye");
    const char* rows[4][5] = {{"0", "50", "0.49", "0.47", "0.50"},
                              {"50", "70.7", "1.52", "1.49", "1.51"},
                              {"70.7", "86.6", "2.60", "2.57", "2.59"},
                              {"86.6", "100", "3.65", "3.67", "3.66"}};
    QTableWidget* table = editor->Table();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    editor->Results()->FinishRecompute();
    processEvents();
    const bool ok = editor->Results()->Model().Reduced() &&
                    editor->grab().save(QString::fromStdString(m_options.screenshotReadings));
    if (!ok) std::fprintf(stderr, "zonalyze: no screenshot written to '%s'\n", m_options.screenshotReadings.c_str());
    exit(ok ? 0 : 1);
}

void CLumetryApp::SaveMirrorScreenshot() {
    // The mirror window at the size it asks for, laid out and painted, then saved as it shows.
    CMirrorWindow* w = m_pFrame->Mirror();
    w->resize(w->sizeHint());
    w->show();
    processEvents();
    std::string error;
    const bool ok = w->SavePng(m_options.screenshotMirror, &error);
    if (!ok) std::fprintf(stderr, "zonalyze: %s\n", error.c_str());
    exit(ok ? 0 : 1);
}
