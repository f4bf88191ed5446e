// The whole chain of the desktop program on the virtual test stand: the main window's
// commands, the view's ticks, the virtual camera and the stepper controller on its pty, through
// a complete automatic test.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>

#include "ScriptedHost.h"
#include "app/MainFrame.h"
#include "app/SimCameraDlg.h"
#include "app/SimulatedStand.h"
#include "app/StandChoice.h"
#include "stage/GrblStand.h"
#include "app/StatusPanel.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"

class TestSimulatedStand : public QObject {
    Q_OBJECT

private slots:
    void automaticTestThroughTheWindow_data() {
        QTest::addColumn<bool>("movingSource");
        QTest::addColumn<double>("increment");
        QTest::newRow("moving source") << true << 0.05;
        // The knife meets a zone's reflected source near 2 N - S, twice as far out.
        QTest::newRow("fixed source") << false << 0.1;
    }

    void automaticTestThroughTheWindow() {
        QFETCH(bool, movingSource);
        QFETCH(double, increment);
        CSimulatedStand stand;
        QVERIFY2(stand.IsOpen(), stand.Error().c_str());
        CScriptedHost host;
        host.port = stand.SlavePath();
        CLumetryDoc doc(host);
        // A short test: few zones and steps across the zones' nulls, which for the default
        // paraboloid lie from R to R + 1.17 mm; the stand starts 0.5 mm inside R.
        doc.m_nZones = 6;
        doc.m_nRocSteps = 40;
        doc.m_dRocIncrement = increment;
        doc.m_bMovingSource = movingSource;
        doc.m_nPause = 0;
        doc.AllocateZoneArrays(false);
        CMainFrame frame(doc, host, nullptr);
        stand.SetDocument(&doc);
        CLumetryView* view = frame.View();
        view->SetFrameSource(&stand);
        QVERIFY(view->CaptureExists());
        auto ticks = [&](int n) {
            for (int i = 0; i < n; ++i) view->OnTimer();
        };

        frame.Execute(kCmdCollectSamples);
        ticks(kFramesPerSample + 1);
        QVERIFY(doc.m_bSampled);
        frame.Execute(kCmdFindMirror);
        QVERIFY(doc.m_bMirrorFound);
        // The virtual mirror sits at (330.4, 235.7) with a radius of 200 px.
        QVERIFY(std::abs(doc.m_nCenterX - 330) <= 2 && std::abs(doc.m_nCenterY - 236) <= 2);
        QVERIFY(std::abs(doc.m_nRadiusPx - 200) <= 3);

        frame.Execute(kCmdRocAutomatic);
        frame.Execute(kCmdKnifeAutomatic);
        QVERIFY(doc.m_pStage->m_bRocAuto && doc.m_pStage->m_bKnifeAuto);
        host.rocAnswers.push_back(stand.Stage().RocPosition());
        frame.Execute(kCmdStartTest);
        QVERIFY(doc.m_bTestRunning);
        int n = 0;
        while (doc.m_bTestRunning && n < 20000) {
            view->OnTimer();
            ++n;
        }
        QVERIFY2(!doc.m_bTestRunning, "the test did not end");
        QVERIFY(doc.m_bResults);
        QVERIFY(!host.messages.empty());
        QVERIFY(QString::fromStdString(host.messages.back()).startsWith("Automatic Test completed"));
        // The stand really moved: 40 ROC steps away from the mirror.
        QVERIFY(stand.Stage().RocMoves() >= doc.m_nRocSteps - 1);
        QVERIFY(stand.Stage().KnifeMoves() > 0);
        QCOMPARE(stand.Stage().IgnoredLines(), 0);
        // Each zone's null of a paraboloid lies h^2 / (2R) beyond R, in order outwards; with a
        // fixed source the recorded ROC is halfway between the start and the knife, which
        // gives back the same normal to first order.
        for (int z = 0; z < doc.m_nZones; ++z) {
            const double h = doc.m_pZoneRadius[z];
            const double expect = 2400.0 + h * h / (2 * 2400.0);
            QVERIFY2(std::abs(doc.m_dZoneRoc[z] - expect) < 0.05,
                     qPrintable(QString("zone %1: %2, theory %3").arg(z).arg(doc.m_dZoneRoc[z]).arg(expect)));
        }
        frame.UpdatePopup(frame.Popups().back());
        frame.UpdatePopup(frame.Popups()[frame.Popups().size() - 2]);
        QVERIFY(frame.MenuAction(kCmdExportCsv)->isEnabled());
    }

    // `zonalyze --simulate --stand grbl`: the same window on a virtual GRBL board, its axes
    // handed to the stage controller as the program does, the camera following the board.
    void automaticTestOnTheVirtualGrblBoard() {
        CSimulatedStand stand(320, 240, /*grbl=*/true);
        QVERIFY2(stand.IsOpen(), stand.Error().c_str());
        QVERIFY(stand.IsGrbl());
        CScriptedHost host;
        host.port = stand.SlavePath();
        CLumetryDoc doc(host);
        SStandChoice choice;
        choice.bGrbl = true;
        const auto board = AttachStandDrivers(*doc.m_pStage, stand.SlavePath(), choice);
        QVERIFY(board);
        QVERIFY(doc.m_pStage->m_strPort.empty());  // the board has the port
        doc.m_nZones = 6;
        doc.m_nRocSteps = 20;
        doc.m_dRocIncrement = 0.1;
        doc.AllocateZoneArrays(false);
        CMainFrame frame(doc, host, nullptr);
        stand.SetDocument(&doc);
        CLumetryView* view = frame.View();
        view->SetFrameSource(&stand);
        frame.Execute(kCmdCollectSamples);
        for (int i = 0; i <= kFramesPerSample; ++i) view->OnTimer();
        frame.Execute(kCmdFindMirror);
        QVERIFY(doc.m_bMirrorFound);
        frame.Execute(kCmdRocAutomatic);
        frame.Execute(kCmdKnifeAutomatic);
        QVERIFY(doc.m_pStage->m_bRocAuto && doc.m_pStage->m_bKnifeAuto);
        QVERIFY(frame.Status()->StandLabel()->text().contains("GRBL board on " +
                                                              QString::fromStdString(stand.SlavePath())));
        host.rocAnswers.push_back(stand.Stand().RocPosition());
        frame.Execute(kCmdStartTest);
        QElapsedTimer clock;
        clock.start();
        while (doc.m_bTestRunning && clock.elapsed() < 60000) {
            view->OnTimer();
            QTest::qWait(1);  // the board moves in its own time
        }
        QVERIFY2(!doc.m_bTestRunning, "the test did not end");
        QVERIFY(QString::fromStdString(host.messages.back()).startsWith("Automatic Test completed"));
        QVERIFY(std::abs(stand.Stand().RocPosition() - doc.m_pStage->m_dRocPos) < 1e-6);
        QVERIFY(std::abs(doc.m_pStage->m_dRocPos - doc.m_pRocAtStep[0] - 19 * 0.1) < 1e-6);
    }

    // The mirror keeps its place in a picture of another size, scaled with it; the program
    // finds it there.
    void pictureSizeScalesTheMirror() {
        struct SCase {
            int w, h;
            double cx, cy, r;
        };
        const SCase cases[] = {
            {640, 480, 330.4, 235.7, 200.0},
            {1280, 960, 660.8, 471.4, 400.0},
            {800, 480, 413.0, 235.7, 200.0},  // the side that grew less sets the radius
            {320, 360, 165.2, 176.775, 100.0},
        };
        for (const SCase& c : cases) {
            const RenderConfig rc = CSimulatedStand::ConfigForSize(c.w, c.h);
            QCOMPARE(rc.nWidth, c.w);
            QCOMPARE(rc.nHeight, c.h);
            QVERIFY(std::abs(rc.dCenterX - c.cx) < 1e-9 && std::abs(rc.dCenterY - c.cy) < 1e-9);
            QVERIFY(std::abs(rc.dRadiusPx - c.r) < 1e-9);
        }

        CSimulatedStand stand(1280, 960);
        QVERIFY2(stand.IsOpen() && stand.IsReady(), stand.Error().c_str());
        QCOMPARE(stand.GetFrameSize(), (CSize{1280, 960}));
        CScriptedHost host;
        host.port = stand.SlavePath();
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        stand.SetDocument(&doc);
        frame.View()->SetFrameSource(&stand);
        frame.Execute(kCmdCollectSamples);
        for (int i = 0; i <= kFramesPerSample; ++i) frame.View()->OnTimer();
        frame.Execute(kCmdFindMirror);
        QVERIFY(doc.m_bMirrorFound);
        QVERIFY(std::abs(doc.m_nCenterX - 661) <= 2 && std::abs(doc.m_nCenterY - 471) <= 2);
        QVERIFY(std::abs(doc.m_nRadiusPx - 400) <= 3);
        QCOMPARE(frame.Status()->CameraLabel()->text(), QString("Camera: virtual, 1280 x 960"));
    }

    // A test on the stand with diffraction tells the document the slit, as a user knows it, so
    // its readings carry the diffraction limit; the geometric stand has none to tell.
    void waveOpticsTellTheSlit() {
        for (const bool wave : {true, false}) {
            SStandPhysics physics;
            physics.bWaveOptics = wave;
            CSimulatedStand stand(640, 480, false, physics);
            QVERIFY2(stand.IsOpen(), stand.Error().c_str());
            CScriptedHost host;
            CLumetryDoc doc(host);
            doc.m_tester.dSlitWidth = 0.3;  // left from before
            stand.SetDocument(&doc);
            stand.GetFrame();
            QCOMPARE(doc.m_tester.dSlitWidth, 0.3);  // no test yet: nothing changes
            doc.m_bTestRunning = true;
            stand.GetFrame();
            QCOMPARE(doc.m_tester.dSlitWidth, wave ? stand.Config().dSlitWidth : 0.0);
            doc.m_bTestRunning = false;
        }
    }

    // Format... picks the picture size (the window follows at once), Source... the exposure
    // and the noise; the tester keeps its state.
    void virtualCameraDialogs() {
        CSimulatedStand stand;
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        stand.SetDocument(&doc);
        frame.View()->SetFrameSource(&stand);
        stand.Camera().SetFixedSourcePosition(2399.25);
        frame.UpdatePopup(frame.Popups()[0]);
        QVERIFY(frame.MenuAction(kCmdCaptureFormat)->isEnabled());
        QVERIFY(frame.MenuAction(kCmdCaptureSource)->isEnabled());

        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CSimCameraDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            opened = true;
            QCOMPARE(dlg->SizeBox()->currentText(), QString("640 x 480"));
            QVERIFY(!dlg->ExposureBox());
            dlg->SizeBox()->setCurrentIndex(dlg->SizeBox()->findText("320 x 240"));
            dlg->accept();
        });
        frame.Execute(kCmdCaptureFormat);
        QVERIFY(opened);
        QCOMPARE(stand.GetFrameSize(), (CSize{320, 240}));
        QCOMPARE(stand.Config().dRadiusPx, 100.0);
        QCOMPARE(frame.View()->size(), QSize(320, 240));
        QCOMPARE(stand.Camera().FixedSourcePosition(), 2399.25);
        QCOMPARE(stand.Config().dReadNoise, 2.0);  // the noise stays as it was

        opened = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CSimCameraDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            opened = true;
            QVERIFY(!dlg->SizeBox());
            QCOMPARE(dlg->ExposureBox()->value(), 220);
            QVERIFY(dlg->ShotNoiseBox()->isChecked());
            dlg->ExposureBox()->setValue(180);
            dlg->ReadNoiseBox()->setValue(0.0);
            dlg->ShotNoiseBox()->setChecked(false);
            QVERIFY(!dlg->ElectronsBox()->isEnabled());
            dlg->accept();
        });
        frame.Execute(kCmdCaptureSource);
        QVERIFY(opened);
        QCOMPARE(stand.Config().dFullLevel, 180.0);
        QCOMPARE(stand.Config().dReadNoise, 0.0);
        QCOMPARE(stand.Config().dElectronsPerLevel, 0.0);
        QCOMPARE(stand.GetFrameSize(), (CSize{320, 240}));
        // A noise-free picture: the evenly lit mirror at the new exposure.
        const BITMAPINFOHEADER* dib = stand.GetFrame();
        QVERIFY(dib);
        const auto* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
        const int stride = DibStride(320, 24);
        const int row = 240 - 1 - 118;  // bottom-up
        QCOMPARE(int(bits[row * stride + 165 * 3]), 180);

        // Settings the camera cannot take change nothing and say why.
        RenderConfig bad = stand.Config();
        bad.dBackground = 200.0;
        std::string error;
        QVERIFY(!stand.Reconfigure(bad, &error));
        QVERIFY(QString::fromStdString(error).startsWith("The virtual camera cannot take these settings"));
        QCOMPARE(stand.Config().dBackground, 6.0);
    }
};

QTEST_MAIN(TestSimulatedStand)
#include "test_simulated_stand.moc"
