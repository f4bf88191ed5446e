// A test worked by hand on the virtual stand, through the window: every prompt says its move in
// mm, the knife is set once a ROC position against a live meter, the virtual stand makes each
// move the user confirms, and a prompt can pause and abort the test.
#include <QtTest>

#include <QLabel>
#include <QPushButton>

#include "BoxAnswers.h"
#include "app/MainFrame.h"
#include "app/ManualPromptDlg.h"
#include "app/QtDocHost.h"
#include "app/RocInputDlg.h"
#include "app/SimulatedStand.h"
#include "app/StatusPanel.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"

namespace {

// The program on the virtual stand with both axes manual, as `zonalyze --simulate` with the
// port dialog answered NONE.
struct SManualStand {
    CSimulatedStand stand;
    CQtDocHost host{""};
    CLumetryDoc doc{host};
    CMainFrame frame{doc, host, nullptr};
    QTimer rocInput;

    SManualStand() {
        host.SetParentWidget(&frame);
        host.SetView(frame.View());
        host.SetFrame(&frame);
        host.SetDocument(&doc);
        host.SetStandHand(&stand);
        stand.SetDocument(&doc);
        frame.View()->SetFrameSource(&stand);
        // The ROC input is answered with what it offers: where the stand's ROC axis stands.
        rocInput.setInterval(5);
        QObject::connect(&rocInput, &QTimer::timeout, [] {
            if (auto* dlg = qobject_cast<CRocInputDlg*>(QApplication::activeModalWidget())) dlg->accept();
        });
        rocInput.start();
    }
    ~SManualStand() {
        host.SetDocument(nullptr);
        host.SetStandHand(nullptr);
        stand.SetDocument(nullptr);
    }

    // Collect Samples, Find Mirror, Start Test, as the user does.
    bool Start(int zones, int steps, double increment) {
        doc.m_nZones = zones;
        doc.m_nRocSteps = steps;
        doc.m_dRocIncrement = increment;
        doc.m_nPause = 0;
        doc.AllocateZoneArrays(false);
        frame.Execute(kCmdCollectSamples);
        for (int i = 0; i <= kFramesPerSample; ++i) frame.View()->OnTimer();
        frame.Execute(kCmdFindMirror);
        if (!doc.m_bMirrorFound) return false;
        frame.Execute(kCmdStartTest);
        return doc.m_bTestRunning;
    }
    void RunToTheEnd() {
        for (int n = 0; doc.m_bTestRunning && n < 20000; ++n) frame.View()->OnTimer();
    }
};

}  // namespace

class TestManualTest : public QObject {
    Q_OBJECT

private slots:
    void wholeTestByHandOnTheVirtualStand() {
        SManualStand s;
        QVERIFY2(s.stand.IsOpen(), s.stand.Error().c_str());
        // The knife stands well out of the beam: the first position needs it set by hand.
        s.stand.Stage().SetKnifePosition(0.2);
        QStringList rocPrompts, knifePrompts;
        int meters = 0;
        s.host.m_onPromptShown = [&](CManualPromptDlg& dlg) {
            const QString heading = dlg.HeadingLabel()->text();
            if (dlg.Meter()) {
                knifePrompts << heading;
                ++meters;
                // The meter reads the live picture against the band of the test.
                QVERIFY(dlg.Meter()->Value().has_value());
                QVERIFY(dlg.AdviceLabel()->text().contains("band 122 to 132"));
                QVERIFY(dlg.PauseButton() && dlg.AbortButton());
            } else {
                rocPrompts << heading;
                QVERIFY(dlg.DetailLabel()->text().contains(" mm on the ROC axis's scale"));
                QVERIFY(dlg.PauseButton() && dlg.AbortButton());
            }
            dlg.DoneButton()->click();
        };
        CBoxAnswers answers;
        answers.Push(QMessageBox::Ok);  // the completion message
        const int steps = 8;
        const double increment = 0.2;
        const double start = s.stand.Stage().RocPosition();
        QVERIFY(s.Start(6, steps, increment));
        s.RunToTheEnd();

        QVERIFY2(!s.doc.m_bTestRunning, "the test did not end");
        QVERIFY(s.doc.m_bResults);
        QCOMPARE(s.doc.m_test.nRecordedSteps, steps);
        // One prompt a ROC move, each in mm and with its direction...
        QCOMPARE(rocPrompts.size(), steps - 1);
        for (const QString& p : rocPrompts)
            QCOMPARE(p, QString("Move the ROC axis 0.2000 mm away from the mirror, then press Done."));
        // ...and the knife set at most once a ROC position, not once every 1/400 mm.
        QVERIFY(!knifePrompts.isEmpty());
        QVERIFY(knifePrompts.size() <= steps);
        QCOMPARE(knifePrompts.front(), QString("Set the knife by hand for ROC step 1 of 8, then press Done."));
        // The virtual stand made every move that was confirmed.
        QVERIFY(std::abs(s.stand.Stage().RocPosition() - (start + (steps - 1) * increment)) < 1e-9);
        QVERIFY(std::abs(s.doc.m_pStage->m_dRocPos - s.stand.Stage().RocPosition()) < 1e-9);
        QCOMPARE(s.stand.Stage().RocMoves(), int64_t(0));  // nothing went down the serial line
        // The recorded rows lie where the stand stood; the user's pace was booked.
        for (int k = 0; k < steps; ++k)
            QVERIFY(std::abs(s.doc.m_pRocAtStep[k] - (start + k * increment)) < 1e-9);
        QCOMPARE(s.frame.Status()->HandPace().nAnswered, rocPrompts.size() + knifePrompts.size());
        QVERIFY(answers.Seen().size() >= 1);
        QVERIFY(answers.Seen().back().text.startsWith("Automatic Test completed"));
    }

    // Pause stops the test's clock; Abort Test ends the test from the prompt, with no stop
    // message and no move booked.
    void pauseAndAbortFromAPrompt() {
        SManualStand s;
        double now = 0.0;
        s.frame.Status()->SetClock([&] { return now; });
        bool pausedSeen = false;
        double elapsedAfterPause = -1;
        s.host.m_onPromptShown = [&](CManualPromptDlg& dlg) {
            if (dlg.Meter()) {  // the knife: set and done
                dlg.DoneButton()->click();
                return;
            }
            dlg.PauseButton()->click();
            QVERIFY(s.frame.Status()->Paused());
            QVERIFY(!dlg.DoneButton()->isEnabled());
            now += 100.0;  // a coffee
            dlg.PauseButton()->click();  // Resume
            pausedSeen = !s.frame.Status()->Paused();
            elapsedAfterPause = s.frame.Status()->Elapsed();
            now += 5.0;
            dlg.AbortButton()->click();
        };
        const double roc = s.stand.Stage().RocPosition();
        QVERIFY(s.Start(4, 5, 0.1));
        s.RunToTheEnd();
        QVERIFY(pausedSeen);
        QVERIFY2(elapsedAfterPause >= 0 && elapsedAfterPause < 1.0, qPrintable(QString::number(elapsedAfterPause)));
        QVERIFY(!s.doc.m_bTestRunning);
        QVERIFY(!s.doc.m_bResults);
        QCOMPARE(s.doc.m_test.nRecordedSteps, 1);
        // The refused move was not made, nor booked.
        QCOMPARE(s.stand.Stage().RocPosition(), roc);
        QCOMPARE(s.doc.m_pStage->m_dRocPos, roc);
        QVERIFY2(s.frame.Status()->TestText().startsWith("Test aborted"), qPrintable(s.frame.Status()->TestText()));
    }

    // Outside a test a manual move can be cancelled; the virtual stand makes a confirmed one.
    void menuMoveByHand() {
        SManualStand s;
        const double roc = s.stand.Stage().RocPosition();
        bool cancel = true;
        s.host.m_onPromptShown = [&](CManualPromptDlg& dlg) {
            QVERIFY(!dlg.PauseButton());
            (cancel ? dlg.AbortButton() : dlg.DoneButton())->click();
        };
        s.frame.Execute(kCmdRocPlus1);
        QCOMPARE(s.stand.Stage().RocPosition(), roc);
        cancel = false;
        s.frame.Execute(kCmdRocPlus1);
        QCOMPARE(s.stand.Stage().RocPosition(), roc + 1.0);
        QCOMPARE(s.doc.m_pStage->m_dRocPos, roc + 1.0);
    }
};

QTEST_MAIN(TestManualTest)
#include "test_manual_test.moc"
