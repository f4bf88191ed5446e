// The main window through whole tests: the status bar's texts tick by tick on the virtual
// stand, the brightness curves against the recorded table, the stand log; an aborted test; and
// a test whose serial line fails (a pseudo-terminal whose far end closes) and has to stop.
#include <QChart>
#include <QDockWidget>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QtTest>

#include "BoxAnswers.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "app/MainFrame.h"
#include "app/QtDocHost.h"
#include "app/SimulatedStand.h"
#include "app/StatusPanel.h"
#include "doc/CommandTable.h"
#include "doc/DocProgress.h"
#include "doc/LumetryDoc.h"
#include "doc/test_sequence_stand.h"
#include "stage/PtyPair.h"
#include "view/BrightnessCurves.h"
#include "view/LumetryView.h"
#include "view/ResultsTable.h"
#include "view/ResultsWindow.h"
#include "view/StandLog.h"

namespace {

// The sequence tests' model stand as the view's camera: it shows what the document's axes make
// of the disc.
class CModelSource : public CFrameSource {
public:
    CModelSource(CLumetryDoc& doc, const CModelStand& stand) : m_doc(doc), m_stand(stand) {}
    bool IsReady() const override { return true; }
    const BITMAPINFOHEADER* GetFrame() override {
        m_frame = m_stand.Frame(m_doc.m_pStage->m_dRocPos, m_doc.m_pStage->m_dKnifePos);
        return m_frame.Header();
    }
    CSize GetFrameSize() const override { return {CModelStand::kSize, CModelStand::kSize}; }

private:
    CLumetryDoc& m_doc;
    const CModelStand& m_stand;
    CTestFrame m_frame;
};

// The scripted host that, as the desktop program's host does, hands a stopped test to the
// window.
class CStoppingHost : public CScriptedHost {
public:
    CMainFrame* frame = nullptr;
    std::vector<std::string> stops;
    void OnTestStopped(const std::string& reason) override {
        stops.push_back(reason);
        if (frame) frame->OnTestStopped(reason);
    }
};

bool IsRed(const QLabel* label) { return label->styleSheet().contains("#c00000"); }

}  // namespace

class TestStatus : public QObject {
    Q_OBJECT

    // The virtual stand set up as a user does it: sample, find the mirror, both axes automatic.
    struct SRig {
        CSimulatedStand stand;
        CScriptedHost host;
        std::unique_ptr<CLumetryDoc> doc;
        std::unique_ptr<CMainFrame> frame;
        double now = 0.0;

        explicit SRig(int steps) {
            host.port = stand.SlavePath();
            doc = std::make_unique<CLumetryDoc>(host);
            // Few zones, steps across the zones' nulls (R to R + 1.17 mm; the stand starts 0.5 mm
            // inside R), no pauses.
            doc->m_nZones = 6;
            doc->m_nRocSteps = steps;
            doc->m_dRocIncrement = 0.1;
            doc->m_nPause = 0;
            doc->AllocateZoneArrays(false);
            frame = std::make_unique<CMainFrame>(*doc, host, nullptr);
            frame->Status()->SetClock([this] { return now; });
            stand.SetDocument(doc.get());
            frame->View()->SetFrameSource(&stand);
            auto sample = [this] {
                frame->Execute(kCmdCollectSamples);
                for (int i = 0; i <= kFramesPerSample; ++i) Tick();
            };
            sample();
            frame->Execute(kCmdFindMirror);
            frame->Execute(kCmdRocAutomatic);
            frame->Execute(kCmdKnifeAutomatic);
            host.rocAnswers.push_back(stand.Stage().RocPosition());
        }
        void Tick() {
            now += 1.0;  // one second a tick, as on a real stand
            frame->View()->OnTimer();
        }
    };

private slots:
    void statusThroughAWholeTest() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        SRig rig(24);
        QVERIFY(rig.doc->m_bMirrorFound);
        CMainFrame& frame = *rig.frame;
        CStatusPanel& status = *frame.Status();
        const QString port = QString::fromStdString(rig.stand.SlavePath());
        QCOMPARE(status.StandLabel()->text(), "Stand: " + port + ", last write OK");
        QCOMPARE(status.CameraLabel()->text(), QString("Camera: virtual, 640 x 480"));
        QVERIFY(!frame.CurvesPane()->isVisible());

        frame.Execute(kCmdStartTest);
        QVERIFY(rig.doc->m_bTestRunning);
        const double start = rig.now;
        QVERIFY(frame.CurvesPane()->isVisibleTo(&frame));
        QVERIFY(status.TestText().startsWith("Step 1 of 24: "));

        const QRegularExpression phase(
            "^Step (\\d+) of 24: (settling|sampling frame [1-5] of 5|measuring the brightness|"
            "regulating the knife \\(\\d+ steps?\\)|zones scanned, the ROC axis moves next)$");
        const QRegularExpression time("^(\\d+:\\d\\d), about (\\d+:\\d\\d) left$");
        int lastStep = 1, lastBar = 0, ticks = 0;
        QSet<QString> phases;
        while (rig.doc->m_bTestRunning && ticks < 5000) {
            rig.Tick();
            ++ticks;
            if (!rig.doc->m_bTestRunning) break;
            const QString text = status.TestText();
            const auto m = phase.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            const int step = m.captured(1).toInt();
            QVERIFY(step == lastStep || step == lastStep + 1);
            lastStep = step;
            phases << m.captured(2).section(' ', 0, 0);
            QVERIFY(status.ProgressBar()->isVisibleTo(&frame));
            QVERIFY(status.ProgressBar()->value() >= lastBar);
            lastBar = status.ProgressBar()->value();
            const auto t = time.match(status.TimeLabel()->text());
            QVERIFY2(t.hasMatch(), qPrintable(status.TimeLabel()->text()));
            QCOMPARE(t.captured(1), QString::fromStdString(FormatDuration(rig.now - start)));
            QVERIFY(!IsRed(status.StandLabel()));
        }
        QVERIFY2(!rig.doc->m_bTestRunning, "the test did not end");
        QCOMPARE(lastStep, 24);
        QCOMPARE(phases, QSet<QString>({"settling", "sampling", "measuring", "regulating", "zones"}));

        // The end: how long it took and where the report is.
        QCOMPARE(status.TestText(),
                 QString("Test completed: 24 steps in %1. Report: %2")
                     .arg(QString::fromStdString(FormatDuration(rig.now - start)),
                          QFileInfo(dir.Path("zonalyze.txt")).absoluteFilePath()));
        QVERIFY(!status.ProgressBar()->isVisibleTo(&frame));
        QVERIFY(status.TimeLabel()->text().isEmpty());
        QCOMPARE(rig.host.messages.back(),
                 std::string("Automatic Test completed, see file 'zonalyze.txt' !"));

        // The curves hold the recorded table, point for point, and every zone's null at the
        // reading the test gave it.
        const CLumetryDoc& doc = *rig.doc;
        CBrightnessCurves& curves = *frame.Curves();
        QVERIFY(!curves.ZoneSeries(6));
        for (int z = 0; z < 6; ++z) {
            const QList<QPointF> points = curves.ZoneSeries(z)->points();
            QCOMPARE(points.size(), qsizetype(24));
            for (int s = 0; s < 24; ++s) {
                QCOMPARE(points[s].x(), doc.m_pRocAtStep[s]);
                QCOMPARE(points[s].y(), double(doc.m_pRawData[z + s * 6]));
            }
        }
        QCOMPARE(curves.CrossedZones(), 6);
        QList<double> nulls, readings;
        for (const QPointF& p : curves.NullSeries()->points()) {
            QCOMPARE(p.y(), 0.0);
            nulls << p.x();
        }
        for (int z = 0; z < 6; ++z) readings << doc.m_dZoneRoc[z];
        QCOMPARE(nulls, readings);
        QCOMPARE(curves.Chart()->title(), QString("6 of 6 zones crossed, 24 of 24 steps"));

        // The completed test opened the results window with this test's readings.
        CResultsWindow& results = *frame.Results();
        QVERIFY(results.isVisible());
        QVERIFY2(results.Model().Reduced(), results.Model().Problem().c_str());
        QCOMPARE(results.Table()->rowCount(), 6);
        for (int z = 0; z < 6; ++z)
            QCOMPARE(results.Model().Input().zones[static_cast<size_t>(z)].dReading,
                     doc.m_precise.bResults ? doc.m_precise.zones[z].dRoc : doc.m_dZoneRoc[z]);

        // The log kept the line's texts as they are, and the test's start and end.
        const QString log = frame.StandLog()->Text();
        for (const char* expect : {"COM-Schnittstelle öffnen ...", "Schreiben 'mf gsa 0'",
                                   "Schreiben 'mgw 2560'", "-- Test started: 24 ROC steps of 0.100 mm from 2399.500 mm",
                                   "-- Test completed"})
            QVERIFY2(log.contains(QString::fromUtf8(expect)), expect);
        QCOMPARE(frame.StandLog()->Errors(), 0);
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  COM-Schnittstelle", QRegularExpression::MultilineOption)
                    .match(log).hasMatch());
    }

    // A report that could not be written is not named as if it were there.
    void completedWithoutItsReport() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        QVERIFY(QDir().mkdir(dir.Path("zonalyze.txt")));  // a folder where the report goes
        SRig rig(3);
        rig.frame->Execute(kCmdStartTest);
        for (int i = 0; i < 500 && rig.doc->m_bTestRunning; ++i) rig.Tick();
        QVERIFY(!rig.doc->m_bTestRunning && rig.doc->m_bResults);
        QVERIFY(QString::fromStdString(rig.host.messages.back()).contains("zonalyze.txt"));
        QVERIFY2(rig.frame->Status()->TestText().endsWith(". The report could not be written"), qPrintable(rig.frame->Status()->TestText()));
    }

    void abortedTest() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        SRig rig(24);
        CMainFrame& frame = *rig.frame;
        frame.Execute(kCmdStartTest);
        for (int i = 0; i < 80; ++i) rig.Tick();
        frame.Execute(kCmdAbortTest);
        QVERIFY(!rig.doc->m_bTestRunning);
        QCOMPARE(frame.Status()->TestText(),
                 QString("Test aborted after 1:20, %1 of 24 steps recorded").arg(rig.doc->m_test.nRecordedSteps));
        QVERIFY(rig.doc->m_test.nRecordedSteps > 0);
        QVERIFY(frame.StandLog()->Text().endsWith("-- Test aborted"));
        // An aborted test has no results to show.
        QVERIFY(!frame.Results()->isVisible());
        // A new test starts the clock and the curves afresh, once the aborted test's rows are
        // saved or given up.
        rig.host.rocAnswers.push_back(rig.stand.Stage().RocPosition());
        CBoxAnswers answers;
        answers.Push(QMessageBox::Discard);
        frame.Execute(kCmdStartTest);
        QCOMPARE(answers.Seen().size(), size_t(1));
        QCOMPARE(answers.Seen()[0].text, QString("The rows of the stopped test are not saved."));
        QVERIFY(frame.Status()->TestText().startsWith("Step 1 of 24"));
        QCOMPARE(frame.Curves()->ZoneSeries(0)->count(), 0);
        QCOMPARE(frame.Curves()->Chart()->title(), QString("No rows recorded yet"));
    }

    // The controller goes away in the middle of a test: the failed write shows in the status bar
    // and the log, the sequence stops the test, and the window says why, opens the log and
    // saves the rows recorded so far.
    void failedWriteStopsTheTest() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        CPtyPair pty;
        QVERIFY(pty.Ok());
        CStoppingHost host;
        host.port = pty.Path();
        CLumetryDoc doc(host);
        doc.m_nZones = 8;
        doc.m_nRocSteps = 10;
        doc.AllocateZoneArrays(false);
        CModelStand::LocateMirror(doc);
        CModelStand model;
        CModelSource source(doc, model);
        CMainFrame frame(doc, host, nullptr);
        host.frame = &frame;
        double now = 0.0;
        frame.Status()->SetClock([&] { return now; });
        frame.View()->SetFrameSource(&source);
        auto tick = [&] {
            now += 1.0;
            frame.View()->OnTimer();
        };
        tick();  // the first frame makes the picture
        frame.Execute(kCmdRocAutomatic);
        frame.Execute(kCmdKnifeAutomatic);
        host.rocAnswers.push_back(1500.0);
        frame.Execute(kCmdStartTest);
        const double start = now;
        while (doc.m_test.nRecordedSteps < 3 && now < 500) tick();
        QCOMPARE(doc.m_test.nRecordedSteps, 3);
        QVERIFY(!pty.Take().empty());
        QVERIFY(!IsRed(frame.Status()->StandLabel()));

        pty.CloseMaster();
        CBoxAnswers answers;
        answers.Push("Save Recorded Rows...");
        host.saveNames.push_back(dir.Path("rows").toStdString());
        while (doc.m_bTestRunning && now < 500) tick();
        QVERIFY(!doc.m_bTestRunning);
        const QString port = QString::fromStdString(pty.Path());
        QCOMPARE(frame.Status()->StandLabel()->text(), "Stand: " + port + ", the last write failed");
        QVERIFY(IsRed(frame.Status()->StandLabel()));
        QCOMPARE(frame.StandLog()->Errors(), 1);
        QVERIFY(frame.StandLog()->Text().contains("Fehler beim Schreiben von 'mgw 1280'"));

        // The sequence's reason, shown as it gave it.
        QCOMPARE(host.stops.size(), size_t(1));
        const QString reason = QString::fromStdString(host.stops[0]);
        QVERIFY(reason.contains("could not be written to '" + port + "'"));
        QCOMPARE(answers.Seen().size(), size_t(1));
        const auto& box = answers.Seen()[0];
        QCOMPARE(box.text, reason);
        QVERIFY(box.informative.contains("Save Recorded Rows..."));
        QVERIFY(box.informative.contains("Save Test Data keeps them in a test file"));
        {
            // As it says: the test file holds the three rows, and gives them back.
            CScriptedHost quiet;
            CLumetryDoc loaded(quiet);
            std::string error;
            QVERIFY(loaded.SerializeFromBytes(doc.SerializeToBytes(), &error));
            QCOMPARE(loaded.m_test.nRecordedSteps, 3);
            QVERIFY(!loaded.m_bResults);
            for (int s = 0; s < 3; ++s) QCOMPARE(loaded.m_pRocAtStep[s], doc.m_pRocAtStep[s]);
        }
        QVERIFY(box.informative.contains("The stand log shows what the serial line reported."));
        QCOMPARE(box.buttons, QStringList({"Save Recorded Rows...", "Close"}));
        QVERIFY(frame.StandLogPane()->isVisibleTo(&frame));
        QCOMPARE(frame.Status()->TestText(),
                 QString("Test stopped after %1, 3 of 10 steps recorded")
                     .arg(QString::fromStdString(FormatDuration(now - start))));
        QVERIFY(IsRed(frame.Status()->TestLabel()));
        QCOMPARE(frame.Status()->TestLabel()->toolTip(), reason);
        QVERIFY(frame.StandLog()->Text().contains("-- " + reason));
        // In a window too narrow for it, the line ends in an ellipsis.
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // (The line gives way to the stand and the camera: at the window's narrowest it has
        // nothing; 150 pixels more leave it less than it needs.)
        frame.resize(frame.minimumSizeHint().width() + 150, frame.height());
        QTRY_VERIFY(frame.Status()->TestLabel()->width() > 0);
        QVERIFY(frame.Status()->TestLabel()->text().endsWith(QChar(0x2026)));
        QVERIFY(frame.Status()->TestText().startsWith(frame.Status()->TestLabel()->text().chopped(1)));

        // The rows went to the file named, with the extension the dialog would add.
        QCOMPARE(host.saveRequests.back().initialName, std::string("recorded-rows.txt"));
        QFile rows(dir.Path("rows.txt"));
        QVERIFY(rows.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(rows.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2 + 8);  // heading, ROC line, one line a zone
        QCOMPARE(lines[0], QString("Raw Data (Brightness Difference):"));
        QCOMPARE(lines[1].count(':'), 1 + 3);  // three recorded steps
        QVERIFY(frame.StandLog()->Text().contains("-- Recorded rows saved to '" + dir.Path("rows.txt") + "'"));
    }

    void stopMessageWithoutRowsAndThroughTheQtHost() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        CQtDocHost qtHost;
        qtHost.SetFrame(&frame);
        CBoxAnswers answers;
        answers.Push(QMessageBox::Ok);
        qtHost.OnTestStopped("The knife found no brightness in the band.");
        QCOMPARE(answers.Seen().size(), size_t(1));
        QCOMPARE(answers.Seen()[0].text, QString("The knife found no brightness in the band."));
        QCOMPARE(answers.Seen()[0].informative, QString("The stand log shows what the serial line reported."));
        QCOMPARE(answers.Seen()[0].buttons, QStringList({"OK"}));
        QVERIFY(host.saveRequests.empty());

        // A host without a window still says it.
        CQtDocHost alone;
        answers.Push(QMessageBox::Ok);
        alone.OnTestStopped("stopped");
        QCOMPARE(answers.Seen().size(), size_t(2));
        QCOMPARE(answers.Seen()[1].text, QString("stopped"));
    }
};

QTEST_MAIN(TestStatus)
#include "test_status.moc"
