// The Format and Source dialogs over the scripted V4L2 camera (offscreen platform).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include "app/CaptureDialogs.h"
#include "capture/CaptureWnd.h"
#include "capture/FakeV4l2Device.h"

class TestCaptureDialogs : public QObject {
    Q_OBJECT

private:
    CFakeV4l2Device* m_pFake = nullptr;
    CCaptureWnd* m_pCapture = nullptr;

private slots:
    void init() {
        m_pFake = new CFakeV4l2Device;
        m_pFake->cameras["/dev/video0"] = SFakeCamera::Webcam();
        SFakeCamera second = SFakeCamera::Webcam();
        second.strCard = "Second Camera";
        second.controls.clear();
        m_pFake->cameras["/dev/video2"] = second;
        m_pCapture = new CCaptureWnd(*m_pFake);
        QVERIFY(m_pCapture->Create());
    }
    void cleanup() {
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

        dlg.FormatBox()->setCurrentIndex(1);
        QCOMPARE(dlg.SizeBox()->count(), 1);
        QCOMPARE(dlg.SizeBox()->currentData().toSize(), QSize(1280, 720));
    }

    void formatDialogAppliesOnlyAChange() {
        const size_t sFmts = m_pFake->sFmtPixFmts.size();
        {
            CCaptureFormatDlg dlg(*m_pCapture);
            std::string error;
            QVERIFY(dlg.Apply(&error));
            QVERIFY(!dlg.Changed());
            QCOMPARE(m_pFake->sFmtPixFmts.size(), sFmts);
        }
        CCaptureFormatDlg dlg(*m_pCapture);
        dlg.SizeBox()->setCurrentIndex(dlg.SizeBox()->findData(QSize(161, 120)));
        dlg.RateBox()->setCurrentIndex(dlg.RateBox()->findText("15 frames/s"));
        std::string error;
        QVERIFY2(dlg.Apply(&error), error.c_str());
        QVERIFY(dlg.Changed());
        QCOMPARE(m_pCapture->GetFrameSize(), (CSize{161, 120}));
        QCOMPARE(m_pFake->Open().interval, (SFrameInterval{1, 15}));
    }

    void sourceDialogMapsEachControlTypeToItsWidget() {
        CCaptureSourceDlg dlg(*m_pCapture);
        QVERIFY(qobject_cast<QSlider*>(dlg.ControlWidget(V4L2_CID_BRIGHTNESS)));
        QVERIFY(qobject_cast<QCheckBox*>(dlg.ControlWidget(V4L2_CID_AUTO_WHITE_BALANCE)));
        auto* power = qobject_cast<QComboBox*>(dlg.ControlWidget(V4L2_CID_POWER_LINE_FREQUENCY));
        QVERIFY(power);
        QCOMPARE(power->currentText(), QString("50 Hz"));
        QVERIFY(qobject_cast<QComboBox*>(dlg.ControlWidget(V4L2_CID_ZOOM_ABSOLUTE)));
        QVERIFY(qobject_cast<QPushButton*>(dlg.ControlWidget(V4L2_CID_PAN_RESET)));
        QVERIFY(!dlg.ControlWidget(V4L2_CID_SHARPNESS)->isEnabled());          // read-only
        QVERIFY(!dlg.ControlWidget(V4L2_CID_EXPOSURE_ABSOLUTE)->isEnabled());  // inactive
        QVERIFY(dlg.ControlWidget(V4L2_CID_HUE) == nullptr);                   // disabled

        QStringList groups;
        for (auto* g : dlg.findChildren<QGroupBox*>()) groups << g->title();
        QVERIFY(groups.contains("Fixed exposure for measuring"));
        QVERIFY(groups.contains("User Controls"));
        QVERIFY(groups.contains("Camera Controls"));

        // Edits reach the camera.
        auto* slider = qobject_cast<QSlider*>(dlg.ControlWidget(V4L2_CID_BRIGHTNESS));
        slider->setValue(200);
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_BRIGHTNESS).nValue, 200);
        power->setCurrentIndex(2);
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
        const int manual = mode->findData(V4L2_EXPOSURE_MANUAL);
        QVERIFY(manual >= 0);
        mode->setCurrentIndex(manual);
        emit mode->activated(manual);
        QVERIFY(dlg.ControlWidget(V4L2_CID_EXPOSURE_ABSOLUTE)->isEnabled());
    }

    void fixedExposureButtonSwitchesTheAutomaticsOff() {
        CCaptureSourceDlg dlg(*m_pCapture);
        QPushButton* fix = dlg.FixExposureButton();
        QVERIFY(fix->isEnabled());
        fix->click();
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_EXPOSURE_AUTO).nValue, V4L2_EXPOSURE_MANUAL);
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_AUTOGAIN).nValue, 0);
        QCOMPARE(m_pFake->OpenControl(V4L2_CID_AUTO_WHITE_BALANCE).nValue, 0);
        QVERIFY(!fix->isEnabled());
        QVERIFY(dlg.ControlWidget(V4L2_CID_EXPOSURE_ABSOLUTE)->isEnabled());
        QVERIFY(!qobject_cast<QCheckBox*>(dlg.ControlWidget(V4L2_CID_AUTO_WHITE_BALANCE))
                     ->isChecked());
        QVERIFY(dlg.Changed());
    }

    void deviceChoiceSwitchesTheCamera() {
        CCaptureSourceDlg dlg(*m_pCapture);
        QCOMPARE(dlg.DeviceBox()->count(), 2);
        QCOMPARE(dlg.DeviceBox()->currentText(), QString("Fake Webcam (/dev/video0)"));

        QVERIFY(dlg.SelectDevice("/dev/video2"));
        QCOMPARE(m_pCapture->DevicePath(), std::string("/dev/video2"));
        QCOMPARE(dlg.DeviceBox()->currentText(), QString("Second Camera (/dev/video2)"));
        QVERIFY(dlg.ControlWidget(V4L2_CID_BRIGHTNESS) == nullptr);
        QVERIFY(!dlg.FixExposureButton()->isEnabled());

        QVERIFY(!dlg.SelectDevice("/dev/video9"));
        QVERIFY(dlg.StatusLabel()->text().contains("/dev/video9"));
        QCOMPARE(m_pCapture->DevicePath(), std::string("/dev/video2"));
        QVERIFY(m_pCapture->IsReady());
    }
};

QTEST_MAIN(TestCaptureDialogs)
#include "test_capture_dialogs.moc"
