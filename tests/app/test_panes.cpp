// The panes beside the picture: the brightness curves against the table they draw (rows as
// they come, nulls as they are crossed, another test, another table, a loaded file) and the
// stand log's lines.
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QPlainTextEdit>
#include <QValueAxis>
#include <QtTest>

#include "ScriptedHost.h"
#include "TestDir.h"
#include "TestFrames.h"
#include "app/MainFrame.h"
#include "doc/LumetryDoc.h"
#include "view/BrightnessCurves.h"
#include "view/StandLog.h"

namespace {

// Three zones over four steps from 10.0 mm: zone 0 crosses between rows 1 and 2, zone 1 is
// exactly 0 at row 1, zone 2 never crosses.
void FillTable(CLumetryDoc& doc) {
    doc.m_nZones = 3;
    doc.m_nRocSteps = 4;
    doc.m_dRocIncrement = 0.1;
    doc.AllocateZoneArrays(false);
    const int diff[3][4] = {{-6, -2, 2, 4}, {-3, 0, 3, 5}, {5, 3, 3, 2}};
    for (int s = 0; s < 4; ++s) {
        doc.m_pRocAtStep[s] = 10.0 + 0.1 * s;
        for (int z = 0; z < 3; ++z) doc.m_pRawData[z + s * 3] = diff[z][s];
    }
}

QValueAxis* Axis(QChart* chart, Qt::Orientation o) {
    return qobject_cast<QValueAxis*>(chart->axes(o).value(0));
}

}  // namespace

class TestPanes : public QObject {
    Q_OBJECT

private slots:
    void curvesGrowWithTheRows() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        FillTable(doc);
        doc.m_bTestRunning = true;
        CBrightnessCurves curves(doc);
        curves.Refresh();
        QCOMPARE(curves.ZoneSeries(0)->count(), 0);
        QCOMPARE(curves.Chart()->title(), QString("No rows recorded yet"));

        doc.m_test.nRecordedSteps = 2;
        curves.Refresh();
        QCOMPARE(curves.ZoneSeries(2)->points(), QList<QPointF>({{10.0, 5}, {10.1, 3}}));
        QCOMPARE(curves.CrossedZones(), 0);
        // The axis spans the whole test while it runs, the zero line all of the axis.
        QValueAxis* roc = Axis(curves.Chart(), Qt::Horizontal);
        QVERIFY(roc->min() <= 10.0 && roc->max() >= 10.3);
        QCOMPARE(curves.ZeroLine()->points(),
                 QList<QPointF>({{roc->min(), 0.0}, {roc->max(), 0.0}}));

        doc.m_test.nRecordedSteps = 3;
        curves.Refresh();
        QCOMPARE(curves.ZoneSeries(0)->points(), QList<QPointF>({{10.0, -6}, {10.1, -2}, {10.2, 2}}));
        QCOMPARE(curves.CrossedZones(), 2);
        const QList<QPointF> nulls = curves.NullSeries()->points();
        QCOMPARE(nulls.size(), qsizetype(2));
        QCOMPARE(nulls[0].x(), 10.1 + 0.1 * 2.0 / 4.0);
        QCOMPARE(nulls[1], QPointF(10.1, 0.0));
        QCOMPARE(curves.Chart()->title(), QString("2 of 3 zones crossed, 3 of 4 steps"));
        QValueAxis* diff = Axis(curves.Chart(), Qt::Vertical);
        QVERIFY(diff->min() <= -6 && diff->max() >= 6 && diff->min() == -diff->max());

        // Inner zones blue, outer ones red.
        QCOMPARE(curves.ZoneSeries(0)->pen().color().hue(), 240);
        QCOMPARE(curves.ZoneSeries(2)->pen().color().hue(), 0);

        // A new test starts empty; a table of other zones gets its own curves.
        doc.m_test.nRecordedSteps = 0;
        curves.Refresh();
        QCOMPARE(curves.ZoneSeries(0)->count(), 0);
        QCOMPARE(curves.CrossedZones(), 0);
        doc.m_nZones = 5;
        doc.AllocateZoneArrays(false);
        doc.m_test.nRecordedSteps = 99;  // stale: no more rows than the table has are read
        curves.Redraw();
        curves.Refresh();
        QVERIFY(curves.ZoneSeries(4) && !curves.ZoneSeries(5));
        QCOMPARE(curves.ZoneSeries(4)->count(), 4);
    }

    // A loaded file with results shows its whole table; one without shows none.
    void curvesOfALoadedFile() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        CScriptedHost host;
        CLumetryDoc saved(host);
        FillTable(saved);
        saved.ComputeZeroCrossings();
        saved.m_bResults = true;
        std::string error;
        QVERIFY(saved.SaveFile(dir.Path("with.lum").toStdString(), &error));
        CLumetryDoc plain(host);
        QVERIFY(plain.SaveFile(dir.Path("without.lum").toStdString(), &error));

        CLumetryDoc doc(host);
        doc.m_test.nRecordedSteps = 57;  // what the last test left
        CMainFrame frame(doc, host, nullptr);
        QVERIFY(frame.OpenDocumentFile(dir.Path("with.lum")));
        QCOMPARE(frame.Curves()->ZoneSeries(1)->count(), 4);
        QCOMPARE(frame.Curves()->CrossedZones(), 2);
        QVERIFY(frame.OpenDocumentFile(dir.Path("without.lum")));
        QCOMPARE(frame.Curves()->ZoneSeries(0)->count(), 0);
    }

    void standLogLines() {
        CStandLog log;
        log.SetClock([] { return QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789)); });
        QCOMPARE(log.Lines(), 0);
        log.Append("COM-Schnittstelle öffnen ...", false);
        log.Append("Fehler beim Schreiben von 'mgw 1280'", true);
        log.AppendNote("Test stopped");
        QCOMPARE(log.Lines(), 3);
        QCOMPARE(log.Errors(), 1);
        QCOMPARE(log.Text(), QString::fromUtf8("12:34:56.789  COM-Schnittstelle öffnen ...\n"
                                               "12:34:56.789  Fehler beim Schreiben von 'mgw 1280'\n"
                                               "12:34:56.789  -- Test stopped"));
        // The failure stands out in red.
        auto* text = log.findChild<QPlainTextEdit*>();
        QVERIFY(text);
        const QTextBlock failure = text->document()->findBlockByNumber(1);
        QCOMPARE(failure.begin().fragment().charFormat().foreground().color(), QColor(0xC0, 0, 0));
        QVERIFY(text->document()->findBlockByNumber(0).begin().fragment().charFormat().foreground().color() !=
                QColor(0xC0, 0, 0));
    }
};

QTEST_MAIN(TestPanes)
#include "test_panes.moc"
