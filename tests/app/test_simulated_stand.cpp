// The whole chain of the desktop program on the virtual test stand: the main window's
// commands, the view's ticks, the virtual camera and the stepper controller on its pty, through
// a complete automatic test.
#include <QtTest>

#include "ScriptedHost.h"
#include "app/MainFrame.h"
#include "app/SimulatedStand.h"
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
};

QTEST_MAIN(TestSimulatedStand)
#include "test_simulated_stand.moc"
