// The window's own figures under a decimal-comma locale: the whole process runs under
// de_DE.UTF-8, as a German desktop starts it (QApplication takes the locale from the
// environment), and the log, the status bar and the curves' axes still write decimal points.
#include <clocale>
#include <cstdlib>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QtTest>

#include "BoxAnswers.h"
#include "ScriptedHost.h"
#include "app/MainFrame.h"
#include "app/QtDocHost.h"
#include "app/StatusPanel.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/BrightnessCurves.h"
#include "view/StandLog.h"

class TestLocale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(std::string(std::localeconv()->decimal_point) == ",",
                 "the de_DE.UTF-8 locale is missing: scripts/install-deps.sh generates it");
        QCOMPARE(QLocale::system().decimalPoint(), QString(","));
    }

    void figuresKeepTheirDecimalPoints() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        doc.m_nZones = 2;
        doc.m_nRocSteps = 3;
        doc.m_dRocIncrement = 0.25;
        doc.AllocateZoneArrays(false);
        doc.m_pStage->m_dRocPos = 2399.5;
        CMainFrame frame(doc, host, nullptr);
        frame.resize(1000, 700);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        // A test as far as its second row.
        doc.m_bMirrorFound = true;
        host.rocAnswers.push_back(2399.5);
        frame.Execute(kCmdStartTest);
        for (int s = 0; s < 2; ++s) {
            doc.m_pRocAtStep[s] = 2399.5 + 0.25 * s;
            doc.m_pRawData[s * 2] = s == 0 ? -10 : 12;
            doc.m_pRawData[s * 2 + 1] = -20;
        }
        doc.m_test.nRecordedSteps = 2;
        doc.m_nStep = 1;
        frame.RefreshPanes();
        QVERIFY(frame.StandLog()->Text().contains("-- Test started: 3 ROC steps of 0.250 mm from 2399.500 mm"));
        QVERIFY(frame.Status()->TestText().startsWith("Step 2 of 3: "));
        QVERIFY(QRegularExpression("^\\d+:\\d\\d, about \\d+:\\d\\d left$")
                    .match(frame.Status()->TimeLabel()->text())
                    .hasMatch());

        // The axis labels as drawn: points, not commas.
        QCoreApplication::processEvents();
        QStringList labels;
        for (QGraphicsItem* item : frame.Curves()->Chart()->scene()->items())
            if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item)) labels << text->toPlainText();
        QVERIFY2(labels.contains("2399.5"), qPrintable(labels.join(" | ")));
        const QRegularExpression number("^-?[0-9]+([.,][0-9]+)?$");
        int numbers = 0;
        for (const QString& l : labels) {
            if (!number.match(l).hasMatch()) continue;  // the title, the axis names
            ++numbers;
            QVERIFY2(!l.contains(','), qPrintable(l));
        }
        QVERIFY(numbers >= 6);
    }

    // A manual move's prompt as the message box shows it.
    void manualPromptKeepsItsDecimalPoint() {
        CQtDocHost host;
        CLumetryDoc doc(host);
        CBoxAnswers answers;
        answers.Push(QMessageBox::Ok);
        doc.OnRocMove(+0.1);
        QCOMPARE(answers.Seen().size(), size_t(1));
        QCOMPARE(answers.Seen()[0].text,
                 QString("Move ROC by 0.1000 (away from mirror) to Position 0.1000 !"));
    }
};

int main(int argc, char** argv) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication app(argc, argv);
    TestLocale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_locale.moc"
