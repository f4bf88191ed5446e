// The mirror window on tests made on the virtual stand: the astigmatism of three turned tests,
// the table, the overlay, the trend, both halves and the map; a test added with one click from
// the main window; excluding a test; saving; files that cannot be used change nothing.
#include <QChart>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <QtTest>

#include "ScriptedHost.h"
#include "TestDir.h"
#include "app/MainFrame.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "io/RegularFile.h"
#include "mirror/MirrorFile.h"
#include "mirror/VirtualMirrorTest.h"
#include "view/MirrorWindow.h"
#include "view/ResultsText.h"
#include "view/ResultsWindow.h"
#include "view/SurfaceMapView.h"

namespace {

// The frame with its dialogs answered.
class CAnsweringFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    std::optional<QString> mirrorName;
    std::optional<std::pair<double, std::string>> orientation;

protected:
    std::optional<QString> AskMirrorFileName(bool) override { return mirrorName; }
    std::optional<SMirrorInfo> AskNewMirror(const SMirrorInfo& proposal) override {
        SMirrorInfo m = proposal;
        m.strName = "from the menu";
        m.dRoc = 2400;
        return m;
    }
    std::optional<std::pair<double, std::string>> AskTestOrientation(double) override { return orientation; }
};

}  // namespace

class TestMirrorWindow : public QObject {
    Q_OBJECT
private slots:
    void showsTheAstigmatismOfThreeTurnedTestsAndEverythingBeside();
    void addsTheProgramsTestWithOneClickAndRefusesWhatCannotBeUsed();
};

void TestMirrorWindow::showsTheAstigmatismOfThreeTurnedTestsAndEverythingBeside() {
    CInTempDir dir;
    QVERIFY(dir.Ok());
    SMirrorNotebook nb;
    nb.mirror.strName = "turned";
    nb.mirror.dObstruction = 20;
    SMirrorShape shape = AstigmaticMirror(0.3, 35, 0);
    shape.zoneErrors = {SZoneError{50, 16, 40, 0, 90}};
    for (double phi : {0.0, 60.0, 120.0}) {
        shape.dRotationDeg = phi;
        SMirrorTest t = EmbeddedTest(RunVirtualTest(shape));
        QVERIFY(!t.lum.empty());
        t.dOrientationDeg = phi;
        t.strDate = "2024-05-01T21:15";
        AddMirrorTest(nb, std::move(t));
    }
    std::string error;
    const std::string path = dir.Path("m.mirror").toStdString();
    QVERIFY(SaveMirrorFile(path, nb, &error));
    CScriptedHost host;
    CMirrorWindow w(host);
    QVERIFY2(w.Open(path, &error), error.c_str());
    QCOMPARE(w.Table()->rowCount(), 3);
    QCOMPARE(w.Table()->item(1, 2)->text(), QString("60\u00b0"));
    const SAstigmatismFit& f = w.Analysis().astigmatism;
    QVERIFY(f.bOk && f.bAxisDetermined);
    QVERIFY(std::abs(f.dWavefrontPvWaves - 0.3) < 0.03);
    QVERIFY(std::abs(std::remainder(f.dAxisDeg - 35, 180.0)) < 5);
    QVERIFY2(w.AstigmatismLabel()->text().startsWith("Astigmatism 0.3"), qPrintable(w.AstigmatismLabel()->text()));
    QVERIFY(w.AstigmatismLabel()->text().contains("from 3 tests at 3 orientations"));
    QCOMPARE(w.Charts().OverlayCurves(), 3);
    QCOMPARE(w.Charts().TrendPoints(), 3);
    QVERIFY(w.Charts().HalvesCurves() >= 2);
    // The halves of the test whose halves differ most: the first, with the zone on its right.
    QVERIFY(w.Charts().Halves()->title().contains("test 1"));
    QVERIFY(w.Map()->ScaleHigh() > 30);
    // The profile follows the axis; another angle is another diameter.
    QCOMPARE(w.AngleBox()->value(), static_cast<int>(std::lround(f.dAxisDeg)));
    w.AngleBox()->setValue(90);
    QCOMPARE(w.Map()->ProfileAngle(), 90.0);
    QVERIFY(w.Charts().Profile()->title().contains("90"));
    // Round ticks on every axis (a step of 1, 2, 2.5 or 5 times a power of ten, anchored on a
    // round figure, so no "-38" or "-0"), and the trend's under every test.
    for (QChart* chart : {w.Charts().Overlay(), w.Charts().Difference(), w.Charts().Trend(), w.Charts().Halves(),
                          w.Charts().Profile()})
        for (QAbstractAxis* axis : chart->axes()) {
            auto* v = qobject_cast<QValueAxis*>(axis);
            QVERIFY(v);
            QVERIFY2(v->tickType() == QValueAxis::TicksDynamic, qPrintable(chart->title() + ": " + v->titleText()));
            const double mantissa = v->tickInterval() / std::pow(10.0, std::floor(std::log10(v->tickInterval())));
            QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 2.5) < 1e-9 ||
                         std::abs(mantissa - 5) < 1e-9,
                     qPrintable(chart->title() + ": " + v->titleText()));
        }
    auto* order = qobject_cast<QValueAxis*>(w.Charts().Trend()->axes(Qt::Horizontal).value(0));
    QVERIFY(order);
    QCOMPARE(order->tickAnchor(), 1.0);
    QCOMPARE(order->tickInterval(), 1.0);
    // Saved whole, as picture and report.
    QVERIFY2(w.SavePng(dir.Path("m.png").toStdString(), &error), error.c_str());
    QVERIFY2(w.SavePdf(dir.Path("m.pdf").toStdString(), &error), error.c_str());
    std::vector<uint8_t> pdf;
    QVERIFY(ReadRegularFile(dir.Path("m.pdf").toStdString(), 1 << 24, &pdf, &error));
    QVERIFY(pdf.size() > 1000 && std::string(pdf.begin(), pdf.begin() + 5) == "%PDF-");
    // Two orientations: the axis is not determined, and the window says so.
    SMirrorNotebook two = nb;
    SetMirrorTestExcluded(two, 3, true);
    QVERIFY(SaveMirrorFile(path, two, &error));
    QVERIFY(w.Open(path, &error));
    QVERIFY2(w.AstigmatismLabel()->text().contains("axis is not determined"), qPrintable(w.AstigmatismLabel()->text()));
    QVERIFY(w.Table()->item(2, 0)->text().contains("excluded"));
}

void TestMirrorWindow::addsTheProgramsTestWithOneClickAndRefusesWhatCannotBeUsed() {
    CInTempDir dir;
    QVERIFY(dir.Ok());
    CScriptedHost host;
    CLumetryDoc doc(host);
    CAnsweringFrame frame(doc, host, nullptr);
    // No mirror open: nothing to add to.
    QVERIFY(!frame.Mirror()->IsOpen());
    std::string error;
    QVERIFY(doc.SerializeFromBytes(RunVirtualTest(SMirrorShape{}), &error));
    QVERIFY(doc.m_bResults);
    frame.Execute(kCmdAddTestToMirror);
    QVERIFY(!frame.Mirror()->IsOpen());
    // File > New Mirror with the document's mirror proposed.
    frame.mirrorName = dir.Path("new.mirror");
    frame.Execute(kCmdNewMirror);
    QVERIFY(frame.Mirror()->IsOpen());
    QCOMPARE(frame.Mirror()->Notebook().mirror.strName, std::string("from the menu"));
    QCOMPARE(frame.Mirror()->Notebook().mirror.dDiameter, 150.0);
    // The window's button adds the program's test with its orientation and note.
    frame.orientation = std::make_pair(90.0, std::string("10 min W strokes"));
    QMetaObject::invokeMethod(frame.Mirror(), "AddCurrentTestRequested");
    QCOMPARE(frame.Mirror()->Notebook().tests.size(), size_t{1});
    SMirrorNotebook onDisk;
    QVERIFY(LoadMirrorFile(dir.Path("new.mirror").toStdString(), &onDisk, &error));
    QCOMPARE(onDisk.tests.at(0).dOrientationDeg, 90.0);
    QCOMPARE(onDisk.tests.at(0).strNote, std::string("10 min W strokes"));
    QCOMPARE(frame.Mirror()->Table()->rowCount(), 1);
    // The test's report names the mirror and the note; another test forgets them.
    frame.Results()->Load(doc);
    QVERIFY(frame.Results()->Model().Reduced());
    QCOMPARE(ResultMirrorLines(frame.Results()->Model()).value(0),
             QString("Mirror \u201cfrom the menu\u201d; before the test: 10 min W strokes"));
    frame.Results()->Load(doc);
    QCOMPARE(frame.Results()->Model().MirrorName(), std::string("from the menu"));
    doc.m_strPathName = "other.lum";
    frame.Results()->Load(doc);
    QVERIFY(frame.Results()->Model().MirrorName().empty());
    doc.m_strPathName.clear();
    // Cancelled: nothing added.
    frame.orientation.reset();
    frame.Execute(kCmdAddTestToMirror);
    QCOMPARE(frame.Mirror()->Notebook().tests.size(), size_t{1});
    // A test of another mirror is refused with the reason, the file unchanged.
    const std::string before = MirrorFileText(onDisk);
    SMirrorShape small;
    small.dDiameter = 100;
    small.dRoc = 1500;
    SVirtualTestPlan plan;
    plan.nZones = 6;
    QVERIFY(!frame.Mirror()->AddTest(RunVirtualTest(small, plan), 0, "", &error));
    QVERIFY(error.find("100") != std::string::npos);
    QVERIFY(LoadMirrorFile(dir.Path("new.mirror").toStdString(), &onDisk, &error));
    QCOMPARE(MirrorFileText(onDisk), before);
    // A new mirror never over an existing file, and a file that is no mirror file opens nothing.
    QVERIFY(!frame.Mirror()->Create(dir.Path("new.mirror").toStdString(), SMirrorInfo{}, &error));
    QVERIFY(error.find("exists already") != std::string::npos);
    QVERIFY(!frame.Mirror()->Open(dir.Path("missing.mirror").toStdString(), &error));
    QCOMPARE(frame.Mirror()->Notebook().tests.size(), size_t{1});
}

QTEST_MAIN(TestMirrorWindow)
#include "test_mirror_window.moc"
