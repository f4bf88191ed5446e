// Virtual Stand > Mirror...: the simulated mirror set from the window. The dialog says these
// are the simulation's settings; OK sets up the stand anew (mirror, zonal errors, astigmatism,
// its turn on the stand, tester, slit, noise, picture size), the test's tester follows and its
// diameter on request, and settings the stand cannot simulate keep the dialog open and change
// nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "ScriptedHost.h"
#include "app/MainFrame.h"
#include "app/SimulatedStand.h"
#include "app/VirtualMirrorDlg.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"
#include "view/NumberInput.h"

class TestVirtualMirror : public QObject {
    Q_OBJECT

    // Runs `act` on the dialog once the frame has opened it.
    static void WhenOpen(std::function<void(CVirtualMirrorDlg&)> act) {
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<CVirtualMirrorDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            act(*dlg);
        });
    }

private slots:
    void mirrorSetFromTheWindow() {
        CSimulatedStand stand;
        QVERIFY(stand.IsOpen());
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        stand.SetDocument(&doc);
        frame.View()->SetFrameSource(&stand);
        frame.SetSimulatedStand(&stand);
        // The menu, on the virtual stand only, before Help.
        const QList<QAction*> bar = frame.menuBar()->actions();
        QCOMPARE(bar[bar.size() - 2]->text(), QString("Virtual S&tand"));
        QCOMPARE(frame.VirtualMirrorAction()->text(), QString("&Mirror..."));

        bool opened = false;
        WhenOpen([&](CVirtualMirrorDlg& dlg) {
            opened = true;
            QVERIFY(dlg.findChild<QLabel*>("simulationNote")->text().contains("not the test's parameters"));
            QVERIFY(dlg.findChild<QGroupBox*>("astigmatism")->isEnabled());
            QCOMPARE(dlg.DiameterBox()->value(), 150.0);
            QCOMPARE(dlg.ZoneCount(), 0);
            dlg.DiameterBox()->setValue(200);
            dlg.RocBox()->setValue(1600);
            dlg.ConicBox()->setValue(-0.5);
            dlg.AddZone({40, 10, 80});
            dlg.AddZone({70, 12, -60});
            dlg.AddZone({20, 5, 10});
            dlg.RemoveZone(2);
            dlg.AstigmatismBox()->setValue(80);
            dlg.AstigmatismAxisBox()->setValue(30);
            dlg.RotationBox()->setValue(90);
            dlg.FixedSourceButton()->setChecked(true);
            dlg.SlitBox()->setValue(0.05);
            dlg.ReadNoiseBox()->setValue(0);
            dlg.ShotNoiseBox()->setChecked(false);
            dlg.SizeBox()->setCurrentIndex(dlg.SizeBox()->findText("800 x 600"));
            dlg.accept();
        });
        QVERIFY(frame.OnVirtualMirror());
        QVERIFY(opened);
        const RenderConfig& c = stand.Config();
        QCOMPARE(c.mirror.dDiameter, 200.0);
        QCOMPARE(c.mirror.dRoc, 1600.0);
        QCOMPARE(c.mirror.dConic, -0.5);
        QCOMPARE(c.mirror.zoneErrors.size(), size_t(2));
        QCOMPARE(c.mirror.zoneErrors[1].dHeightNm, -60.0);
        QVERIFY(c.mirror.zoneErrors[1].AllRound());
        QCOMPARE(c.mirror.astigmatism.dSurfacePvNm, 80.0);
        QCOMPARE(c.mirror.astigmatism.dAxisDeg, 30.0);
        QCOMPARE(c.mirror.dRotationDeg, 90.0);
        QVERIFY(!c.bMovingSource);
        QCOMPARE(c.dSlitWidth, 0.05);
        QCOMPARE(c.dReadNoise, 0.0);
        QCOMPARE(c.dElectronsPerLevel, 0.0);
        QCOMPARE(stand.GetFrameSize(), (CSize{800, 600}));
        // The stand's ROC axis is placed inside the new radius, and the controller knows it.
        QCOMPARE(stand.Stage().RocPosition(), 1599.5);
        QCOMPARE(doc.m_pStage->m_dRocPos, 1599.5);
        // The test's tester follows, its diameter as asked; the mirror is to be found anew.
        QVERIFY(!doc.m_bMovingSource);
        QCOMPARE(doc.m_dMirrorRadius, 100.0);
        QVERIFY(!doc.m_bMirrorFound);

        // A mirror wider than its radius of curvature allows: said, and nothing changes.
        WhenOpen([&](CVirtualMirrorDlg& dlg) {
            QCOMPARE(dlg.ZoneCount(), 2);  // the dialog shows the stand as it is
            dlg.RocBox()->setValue(90);
            dlg.accept();
            QVERIFY(dlg.isVisible());
            QVERIFY(dlg.StatusLabel()->text().contains("cannot simulate"));
            dlg.reject();
        });
        QVERIFY(!frame.OnVirtualMirror());
        QCOMPARE(stand.Config().mirror.dRoc, 1600.0);

        // The new mirror is what the camera sees: Find Mirror finds it at its scale.
        frame.Execute(kCmdCollectSamples);
        for (int i = 0; i <= kFramesPerSample; ++i) frame.View()->OnTimer();
        frame.Execute(kCmdFindMirror);
        QVERIFY(doc.m_bMirrorFound);
        QVERIFY(std::abs(doc.m_nRadiusPx - 250) <= 3);  // 200 px at 640 x 480, 1.25 times
    }
};

QTEST_MAIN(TestVirtualMirror)
#include "test_virtual_mirror.moc"
