// The Format and Source dialogs over the scripted V4L2 camera (offscreen platform).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <QAction>
#include <QTimer>

#include "ScriptedHost.h"
#include "app/AppCaptureHost.h"
#include "app/CaptureDialogs.h"
#include "capture/CameraChoices.h"
#include "app/MainFrame.h"
#include "app/StatusPanel.h"
#include "capture/CaptureWnd.h"
#include "capture/FakeV4l2Device.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"

namespace {

// Device nodes that refuse to open, each with its own reason.
class CRefusingDevice : public CFakeV4l2Device {
public:
    using CFakeV4l2Device::Open;
    // A path listed in refusals fails as the system call does, with -1 and the reason in errno,
    // which the caller must read before another call overwrites it. Other paths go to the scripted
    // camera's own Open.
    int Open(const std::string& path, int flags) override {
        const auto it = refusals.find(path);
        if (it == refusals.end()) return CFakeV4l2Device::Open(path, flags);
        errno = it->second;
        return -1;
    }
    // Device path to the errno value its open fails with. It is looked up at each open, so a test
    // can fill it after the device is constructed.
    std::map<std::string, int> refusals;
};

}  // namespace

// Qt Test runs init before and cleanup after each test slot, so no test sees control values or a
// device choice left by another.
class TestCaptureDialogs : public QObject {
    Q_OBJECT

private:
    // The test owns both objects. The capture window works on this very device, so a test can make
    // a change through a dialog and read the result back here.
    CFakeV4l2Device* m_pFake = nullptr;
    CCaptureWnd* m_pCapture = nullptr;

private slots:
    // Two cameras are scripted: a full webcam, which the window opens without being given a path,
    // and a second one for the switching test.
    void init() {
        m_pFake = new CFakeV4l2Device;
        m_pFake->cameras["/dev/video0"] = SFakeCamera::Webcam();
        SFakeCamera second = SFakeCamera::Webcam();
        second.strCard = "Second Camera";
        // Without controls the second camera shows what the Source dialog does when there is
        // nothing to adjust. The list is a copy, so the first camera keeps its own.
        second.controls.clear();
        m_pFake->cameras["/dev/video2"] = second;
        m_pCapture = new CCaptureWnd(*m_pFake);
        QVERIFY(m_pCapture->Create());
    }
    void cleanup() {
        // The window goes first because it was built on the device and may still use it while
        // closing.
        delete m_pCapture;
        delete m_pFake;
    }

    void formatDialogOffersTheCamerasFormatsSizesAndRates() {
        CCaptureFormatDlg dlg(*m_pCapture);
        QCOMPARE(dlg.FormatBox()->count(), 3);
        QVERIFY(dlg.FormatBox()->currentText().startsWith("YUYV"));
        QVERIFY(dlg.FormatBox()->itemText(1).contains("compressed"));
        QCOMPARE(dlg.SizeBox()->count(), 3);
        QCOMPARE(dlg.SizeBox()->currentData().toSize(), QSize(640, 480));
        QCOMPARE(dlg.RateBox()->count(), 4);  // "Camera default" and three rates
        QCOMPARE(dlg.RateBox()->currentText(), QString("30 frames/s"));

        // Choosing another format refills the size list: the three sizes of the first format give
        // way to the single 1280 x 720 of the second.
        dlg.FormatBox()->setCurrentIndex(1);
        QCOMPARE(dlg.SizeBox()->count(), 1);
        QCOMPARE(dlg.SizeBox()->currentData().toSize(), QSize(1280, 720));
    }

    void formatDialogAppliesOnlyAChange() {
        // Counted before any dialog opens, because creating the window in init may already have
        // set a format. An Apply without edits must leave this count as it was.
        const size_t sFmts = m_pFake->sFmtPixFmts.size();
        {
            CCaptureFormatDlg dlg(*m_pCapture);
            std::string error;
            QVERIFY(dlg.Apply(&error));
            QVERIFY(!dlg.Changed());
            QCOMPARE(m_pFake->sFmtPixFmts.size(), sFmts);
        }
        // A second dialog, made after the first has gone out of scope, so that Changed() starts
        // afresh and can be true only through the edits below.
        CCaptureFormatDlg dlg(*m_pCapture);
        // The entry is found by its value, not its position. A missing size would give index -1
        // and an empty selection, and the frame size check below would then fail.
        dlg.SizeBox()->setCurrentIndex(dlg.SizeBox()->findData(QSize(161, 120)));
        dlg.RateBox()->setCurrentIndex(dlg.RateBox()->findText("15 frames/s"));
        std::string error;
        QVERIFY2(dlg.Apply(&error), error.c_str());
        QVERIFY(dlg.Changed());
        QCOMPARE(m_pCapture->GetFrameSize(), (CSize{161, 120}));
        // The rate is held as the time per frame, a fraction of a second: 15 frames/s is 1/15.
        QCOMPARE(m_pFake->Open().interval, (SFrameInterval{1, 15}));
    }

    void sourceDialogMapsEachControlTypeToItsWidget() {
        CCaptureSourceDlg dlg(*m_pCapture);
        // qobject_cast gives null for a widget of another class, so each of these checks proves
        // the type as well as the existence of the widget.
        QVERIFY(qobject_cast<QSlider*>(dlg.ControlWidget(V4L2_CID_BRIGHTNESS)));
        QVERIFY(qobject_cast<QCheckBox*>(dlg.ControlWidget(V4L2_CID_AUTO_WHITE_BALANCE)));
        auto* power = qobject_cast<QComboBox*>(dlg.ControlWidget(V4L2_CID_POWER_LINE_FREQUENCY));
        QVERIFY(power);
        QCOMPARE(power->currentText(), QString("50 Hz"));
        QVERIFY(qobject_cast<QComboBox*>(dlg.ControlWidget(V4L2_CID_ZOOM_ABSOLUTE)));
        QVERIFY(qobject_cast<QPushButton*>(dlg.ControlWidget(V4L2_CID_PAN_RESET)));
        QVERIFY(!dlg.ControlWidget(V4L2_CID_SHARPNESS)->isEnabled());          // read-only
        QVERIFY(!dlg.ControlWidget(V4L2_CID_EXPOSURE_ABSOLUTE)->isEnabled());  // inactive
        // A disabled control gets no widget at all, whereas read-only and inactive ones are shown
        // greyed.
        QVERIFY(dlg.ControlWidget(V4L2_CID_HUE) == nullptr);                   // disabled

        QStringList groups;
        for (auto* g : dlg.findChildren<QGroupBox*>()) groups << g->title();
        QVERIFY(groups.contains("Fixed exposure for measuring"));
        QVERIFY(groups.contains("User Controls"));
        QVERIFY(groups.contains("Camera Controls"));

        // Edits reach the camera.
        auto* slider = qobject_cast<QSlider*>(dlg.ControlWidget(V4L2_CID_BRIGHTNESS));
        // setValue emits valueChanged just as dragging does, so the slider needs no further help
        // to reach the camera.
        slider->setValue(200);
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_BRIGHTNESS).nValue, 200);
        power->setCurrentIndex(2);
        // Qt emits activated when a user picks an entry, not when setCurrentIndex is called, so
        // the test emits it itself. Without it the dialog would not hear of the choice.
        emit power->activated(2);
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_POWER_LINE_FREQUENCY).nValue, 2);
        qobject_cast<QPushButton*>(dlg.ControlWidget(V4L2_CID_PAN_RESET))->click();
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_PAN_RESET).nValue, 1);
        QVERIFY(dlg.Changed());
    }

    void autoExposureSwitchRefreshesTheOthers() {
        CCaptureSourceDlg dlg(*m_pCapture);
        auto* mode = qobject_cast<QComboBox*>(dlg.ControlWidget(V4L2_CID_EXPOSURE_AUTO));
        QVERIFY(mode);
        // Looked up by the control's value, so the order of the menu does not matter; findData
        // gives -1 when there is no such entry.
        const int manual = mode->findData(V4L2_EXPOSURE_MANUAL);
        QVERIFY(manual >= 0);
        mode->setCurrentIndex(manual);
        emit mode->activated(manual);
        // The same control is greyed in a fresh dialog, so being enabled now is the effect of the
        // switch. The widget is asked for again in case the refresh has replaced it.
        QVERIFY(dlg.ControlWidget(V4L2_CID_EXPOSURE_ABSOLUTE)->isEnabled());
    }

    void fixedExposureButtonSwitchesTheAutomaticsOff() {
        CCaptureSourceDlg dlg(*m_pCapture);
        QPushButton* fix = dlg.FixExposureButton();
        QVERIFY(fix->isEnabled());
        fix->click();
        // One click must reach three controls of the camera: exposure mode, gain and white
        // balance.
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_EXPOSURE_AUTO).nValue, V4L2_EXPOSURE_MANUAL);
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_AUTOGAIN).nValue, 0);
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_AUTO_WHITE_BALANCE).nValue, 0);
        QVERIFY(!fix->isEnabled());
        QVERIFY(dlg.ControlWidget(V4L2_CID_EXPOSURE_ABSOLUTE)->isEnabled());
        // The box was not clicked itself: it has to follow the value the button wrote.
        QVERIFY(!qobject_cast<QCheckBox*>(dlg.ControlWidget(V4L2_CID_AUTO_WHITE_BALANCE))
                     ->isChecked());
        QVERIFY(dlg.Changed());
    }

    void deviceChoiceSwitchesTheCamera() {
        CCaptureSourceDlg dlg(*m_pCapture);
        // The machine's V4L2 cameras, then the virtual one (no INDI server runs here).
        QCOMPARE(dlg.DeviceBox()->count(), 3);
        QCOMPARE(dlg.DeviceBox()->currentText(), QString("Fake Webcam (/dev/video0)"));
        QCOMPARE(dlg.DeviceBox()->itemData(2).toString(), QString(kVirtualCameraId));

        // A camera of the same kind is opened at once while the dialog stays open, and its widgets
        // are rebuilt for the new device.
        QVERIFY(dlg.SelectDevice("/dev/video2"));
        QCOMPARE(m_pCapture->DevicePath(), std::string("/dev/video2"));
        QCOMPARE(dlg.DeviceBox()->currentText(), QString("Second Camera (/dev/video2)"));
        QVERIFY(dlg.ControlWidget(V4L2_CID_BRIGHTNESS) == nullptr);
        QVERIFY(!dlg.FixExposureButton()->isEnabled());

        // A device that cannot be opened returns false and is named in the status line, and the
        // camera in use before stays chosen and ready.
        QVERIFY(!dlg.SelectDevice("/dev/video9"));
        QVERIFY(dlg.StatusLabel()->text().contains("/dev/video9"));
        QCOMPARE(m_pCapture->DevicePath(), std::string("/dev/video2"));
        QVERIFY(m_pCapture->IsReady());
        // A camera of another kind closes the dialog and is left to the program to set up.
        QVERIFY(dlg.RequestedSource().empty());
        // This also returns true, but the capture window keeps /dev/video2: the choice is merely
        // stored in RequestedSource.
        QVERIFY(dlg.SelectDevice(kVirtualCameraId));
        QCOMPARE(dlg.RequestedSource(), std::string(kVirtualCameraId));
        QCOMPARE(m_pCapture->DevicePath(), std::string("/dev/video2"));
    }

    // A camera that would not open says which device, why, and what helps.
    void notReadyCameraExplainsItself() {
        // The camera opened by init is closed, since this test builds its own windows on the
        // refusing device.
        m_pCapture->OnDestroy();
        CRefusingDevice device;
        // /dev/video9 is left out on purpose: it falls through to the scripted device, which has
        // no cameras here and so reports a missing file.
        device.refusals = {{"/dev/video4", EACCES}, {"/dev/video5", EBUSY}, {"/dev/video6", EIO}};
        struct SCase {
            const char* path;
            const char* reason;
            const char* help;  // "" for none
        };
        const SCase cases[] = {
            {"/dev/video4", "Permission denied", "add the user to the group 'video'"},
            {"/dev/video5", "Device or resource busy", "Another program is using the camera"},
            {"/dev/video9", "No such file or directory", "is it plugged in?"},
            {"/dev/video6", "Input/output error", ""},
        };
        for (const SCase& c : cases) {
            CCaptureWnd camera(device);
            // The path has to be set before Create, which opens the device.
            camera.SetDevicePath(c.path);
            QVERIFY(!camera.Create());
            const QString text = QString::fromStdString(CameraTrouble(camera));
            const QStringList lines = text.split('\n');
            QCOMPARE(lines.front(), QString("Cannot open the camera '%1': %2.").arg(c.path, c.reason));
            // Reason, help and the hint about the virtual stand make three lines. With no help, as
            // for /dev/video6, there are two, and the hint is then the second.
            QCOMPARE(lines.size(), qsizetype(*c.help ? 3 : 2));
            if (*c.help) QVERIFY2(lines[1].contains(c.help), qPrintable(lines[1]));
            QVERIFY(lines.back().contains("'zonalyze --simulate' runs the virtual test stand"));
            QCOMPARE(CAppCaptureHost().NotReadyDetail(&camera), CameraTrouble(camera));
            // Starts as true so that the check below proves SourceStatus has cleared it.
            bool ok = true;
            std::string why;
            QCOMPARE(CAppCaptureHost::SourceStatus(&camera, &ok, &why),
                     "Camera: " + std::string(c.path) + " not ready");
            QVERIFY(!ok);
            QCOMPARE(why, CameraTrouble(camera));
        }
    }

    // With no camera open at start-up Source... is there to pick one; Format... waits for it.
    void sourcePicksACameraWhenNoneOpened() {
        m_pCapture->OnDestroy();
        // Declared before the document and the frame, so it is destroyed after the view that is
        // given its address.
        CCaptureWnd camera(*m_pFake);
        camera.SetDevicePath("/dev/video7");  // nothing there
        QVERIFY(!camera.Create());
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        frame.View()->SetFrameSource(&camera);
        frame.RefreshPanes();
        // Until a test runs, the status bar's line says what is wrong with the camera.
        QCOMPARE(frame.Status()->TestText(),
                 QString("Cannot open the camera '/dev/video7': No such file or directory."));
        QCOMPARE(frame.Status()->TestLabel()->toolTip().toStdString(), CameraTrouble(camera));
        // The enabled states and tooltips of the menu are brought up to date here, so this must
        // run before the actions are looked at, and again once a camera is open.
        frame.UpdatePopup(frame.Popups()[0]);
        QVERIFY(frame.MenuAction(kCmdCaptureSource)->isEnabled());
        QVERIFY(!frame.MenuAction(kCmdCaptureFormat)->isEnabled());
        QVERIFY(frame.MenuAction(kCmdCaptureFormat)->toolTip().contains("File > Source..."));

        bool opened = false;
        // Execute does not return while the modal dialog is open. The timer is therefore set
        // beforehand and fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CCaptureSourceDlg*>(QApplication::activeModalWidget());
            // A failed QVERIFY in here leaves the lambda, not the test, so the flag opened tells
            // the test whether the dialog was found.
            QVERIFY(dlg);
            opened = true;
            QVERIFY(dlg->StatusLabel()->text().startsWith("Cannot open the camera '/dev/video7'"));
            QVERIFY(dlg->SelectDevice("/dev/video0"));
            // Closing the dialog ends its event loop and lets Execute return.
            dlg->accept();
        });
        frame.Execute(kCmdCaptureSource);
        QVERIFY(opened);
        QVERIFY(frame.View()->CaptureExists());
        // The view has taken on the frame size of the camera just picked.
        QCOMPARE(frame.View()->size(), QSize(640, 480));
        // The webcam still runs with its automatics: said in the status bar, the controls named.
        QCOMPARE(frame.Status()->CameraLabel()->text(),
                 QString("Camera: /dev/video0, 640 x 480, 30 fps, automatic exposure on"));
        QVERIFY(frame.Status()->CameraLabel()->toolTip().contains("Auto Exposure"));
        QVERIFY(frame.Status()->CameraLabel()->toolTip().contains("Exposure, Dynamic Framerate"));
        QVERIFY(frame.Status()->TestText().isEmpty());
        frame.UpdatePopup(frame.Popups()[0]);
        QVERIFY(frame.MenuAction(kCmdCaptureFormat)->isEnabled());
        QVERIFY(!frame.MenuAction(kCmdCaptureFormat)->toolTip().contains("No camera"));
    }
};

// Supplies main with an application object, which widgets need. The generated moc code is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCaptureDialogs)
#include "test_capture_dialogs.moc"
