// Document handling in the window: a new document shows no results; keeping a test's results
// in Change Parameters shows its parameters read-only; the legend of the readings names every
// mark it shows.
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>

#include "BoxAnswers.h"
#include "FinishedTest.h"
#include "TestDir.h"
#include "app/MainFrame.h"
#include "app/NumberBox.h"
#include "app/ParametersDlg.h"
#include "app/ReadingsEditor.h"
#include "app/QtDocHost.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "doc/ParametersForm.h"
#include "view/ResultsCharts.h"
#include "view/ResultsWindow.h"

class TestDocumentHandling : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+N: a new document, without the loaded test's results.
    void newDocumentShowsNoResults() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        QVERIFY(SaveFinishedTest(dir.Path("loaded.lum")));
        CQtDocHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        host.SetParentWidget(&frame);
        host.SetFrame(&frame);
        QVERIFY(frame.OpenDocumentFile(dir.Path("loaded.lum")));
        QVERIFY(frame.Results()->isVisible());
        frame.Execute(kCmdFileNew);  // saved results: nothing to ask
        QVERIFY(!doc.m_bResults);
        QVERIFY(!frame.Results()->isVisible());
        QCOMPARE(doc.GetTitle(), std::string("Zonalyze"));
        QVERIFY(!QueryCommand(kCmdExportCsv, {doc, false, true}).enabled);
        // What the document keeps: the parameters of the test.
        QCOMPARE(doc.m_nZones, 4);
        QCOMPARE(doc.m_dRocIncrement, 0.25);
    }

    // Change Parameters on a loaded test, No to discarding its results: the parameters are
    // shown read-only, and the results and parameters stay.
    void keptResultsShowTheParametersReadOnly() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        QVERIFY(SaveFinishedTest(dir.Path("loaded.lum")));
        CQtDocHost host;
        CLumetryDoc doc(host);
        std::string error;
        QVERIFY(doc.LoadFile(dir.Path("loaded.lum").toStdString(), &error));
        CBoxAnswers answers;
        answers.Push(QMessageBox::No);
        bool shown = false;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<CParametersDlg*>(QApplication::activeModalWidget());
            if (!dlg) return;
            timer.stop();
            shown = true;
            QVERIFY(dlg->ReadOnly());
            QCOMPARE(dlg->Edit(CParametersForm::kRocIncrement)->text(), QString("0.25"));
            QCOMPARE(dlg->Edit(CParametersForm::kZones)->text(), QString("4"));
            for (QLineEdit* edit : dlg->findChildren<QLineEdit*>()) QVERIFY(edit->isReadOnly() || !edit->isEnabled());
            QVERIFY(!dlg->Check()->isEnabled());
            QVERIFY(dlg->findChild<QLabel*>("readOnlyNote"));
            dlg->Edit(CParametersForm::kZones)->setText("12");  // as a stray key would, read-only or not
            dlg->accept();
        });
        timer.start();
        doc.OnChangeParameters();
        QVERIFY(shown);
        QCOMPARE(answers.Seen().size(), size_t(1));
        QCOMPARE(answers.Seen()[0].text, QString("Discard last Test Results ?"));
        QVERIFY(doc.m_bResults);
        QCOMPARE(doc.m_nZones, 4);
    }

    // The readings' legend: every mark it can show, each with its label.
    void legendMarkersAllCarryTheirLabels() {
        CDocHost host;
        CResultsWindow window(host);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList labels;
        for (QLegendMarker* m : window.Charts().Readings()->legend()->markers()) {
            QVERIFY2(m->isVisible(), qPrintable(m->label()));
            QVERIFY(!m->label().isEmpty());
            labels << m->label();
        }
        QVERIFY2(labels.contains("no null"), qPrintable(labels.join(", ")));
    }

    // The surface plot of a 200 mm mirror: its dashed glass-to-remove curve is named in a legend
    // (each kind of curve once, the interferometer's only when one is imported), and the axis
    // across the mirror has room for "-100" (ticks no closer than half the radius).
    void surfacePlotNamesItsCurvesAndKeepsItsLabelsWhole() {
        CDocHost host;
        CReadingsEditor editor(host, nullptr);
        editor.resize(editor.sizeHint());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.DiameterBox()->setValue(200);
        editor.RocBox()->setValue(2400);
        std::string error;
        QVERIFY(editor.PasteRows("0\t50\t0.49\n50\t70.7\t1.52\n70.7\t86.6\t2.6\n86.6\t100\t3.66\n", &error));
        QVERIFY(editor.Results()->Model().Reduced());
        QChart* chart = editor.Results()->Charts().Surface();
        QStringList labels;
        for (QLegendMarker* m : chart->legend()->markers())
            if (m->isVisible()) labels << m->label();
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(labels, QStringList({"surface", "glass to remove"}));
        auto* across = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(across);
        QCOMPARE(across->max(), 100.0);
        QVERIFY2(across->tickInterval() >= 50.0, qPrintable(QString::number(across->tickInterval())));
    }
};

QTEST_MAIN(TestDocumentHandling)
#include "test_document_handling.moc"
