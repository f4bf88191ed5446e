// A stand that cannot be opened, as the window tells it: the line's German status texts stay
// in the log, and beside them, in English, what failed, why and what to try; the axis is not
// shown as automatic.
#include <QDockWidget>
#include <QLabel>
#include <QtTest>

#include "BoxAnswers.h"
#include "ScriptedHost.h"
#include "app/MainFrame.h"
#include "app/QtDocHost.h"
#include "app/StatusPanel.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/StandLog.h"

class TestStandFailures : public QObject {
    Q_OBJECT

private slots:
    void missingPortIsExplainedAndStaysManual() {
        CQtDocHost host("/dev/ttyNOPE");
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        host.SetParentWidget(&frame);
        host.SetFrame(&frame);
        CBoxAnswers answers;
        answers.Push(QMessageBox::Ok);
        frame.Execute(kCmdRocAutomatic);

        QCOMPARE(answers.Seen().size(), size_t(1));
        const CBoxAnswers::SSeen& box = answers.Seen()[0];
        QVERIFY2(box.text.contains("The ROC axis could not be made automatic"), qPrintable(box.text));
        QVERIFY2(box.informative.contains("'/dev/ttyNOPE' could not be opened: No such file or directory."),
                 qPrintable(box.informative));
        QVERIFY2(box.informative.contains("plugged in"), qPrintable(box.informative));
        // Not Automatic: the menu ticks Manual, and the stand is manual in the status bar.
        QVERIFY(!doc.m_pStage->m_bRocAuto);
        frame.UpdatePopup(frame.Popups()[3]);
        QVERIFY(!frame.MenuAction(kCmdRocAutomatic)->isChecked());
        QVERIFY(frame.MenuAction(kCmdRocAutomatic)->isEnabled());
        QVERIFY(frame.MenuAction(kCmdRocManual)->isChecked());
        QCOMPARE(frame.Status()->StandLabel()->text(), QString("Stand: manual"));
        // The line's own texts stay in the log; the English note stands beside them.
        const QString log = frame.StandLog()->Text();
        QVERIFY2(log.contains("Fehler 01 beim Öffnen von '/dev/ttyNOPE'"), qPrintable(log));
        QVERIFY2(log.contains("-- The ROC axis could not be made automatic"), qPrintable(log));
        QVERIFY(frame.StandLogPane()->isVisible() || !frame.isVisible());

        // The knife axis says the same of itself.
        answers.Push(QMessageBox::Ok);
        frame.Execute(kCmdKnifeAutomatic);
        QCOMPARE(answers.Seen().size(), size_t(2));
        QVERIFY(answers.Seen()[1].text.contains("The knife axis could not be made automatic"));
        QVERIFY(!doc.m_pStage->m_bKnifeAuto);
    }
};

QTEST_MAIN(TestStandFailures)
#include "test_stand_failures.moc"
