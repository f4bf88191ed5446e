// The results window against the reduction: the same readings give the same figures in the
// table, the summary and the plots; zones without a null are marked and carry no figure; a
// reduction that cannot be made shows why and no number; a new setting recomputes at once; PNG
// and PDF are written whole or not at all; the window opens when a file with results is loaded.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cmath>

#include <QCheckBox>
#include <QAreaSeries>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QValueAxis>
#include <QtTest>

#include "ScriptedHost.h"
#include "TestDir.h"
#include "app/MainFrame.h"
#include "doc/LumetryDoc.h"
#include "reduce/DocReadings.h"
#include "reduce/ZonalReduction.h"
#include "view/ResultsCharts.h"
#include "view/ResultsTable.h"
#include "view/ResultsText.h"
#include "view/ResultsWindow.h"

namespace {

constexpr double kRoc = 2400.0;

// A finished test of a 150 mm f/8 paraboloid at six zones: the readings on the paraboloid's
// normals with a zonal bump on them, the classic ones at three steps that bracket each null.
// Zones in noNull never crossed; base moves every reading (0 - R makes them relative).
void MakeTest(CLumetryDoc& doc, bool precise, const std::vector<int>& noNull = {}, double base = 0.0) {
    doc.m_nZones = 6;
    doc.m_nRocSteps = 3;
    doc.m_dMirrorRadius = 75.0;
    doc.m_dObstructionRadius = 10.0;
    doc.m_nRadiusPx = 200;
    doc.AllocateZoneArrays(false);
    for (int s = 0; s < 3; ++s) doc.m_pRocAtStep[s] = base + kRoc - 0.5 + s;
    for (int z = 0; z < 6; ++z) {
        const double h = doc.m_pZoneRadius[z];
        const double reading = base + kRoc + h * h / (2 * kRoc) + 0.02 * std::exp(-std::pow((h - 50) / 8, 2));
        const bool crosses = std::find(noNull.begin(), noNull.end(), z) == noNull.end();
        const int32_t raw[3] = {crosses ? -5 : 3, crosses ? 5 : 4, crosses ? 10 : 5};
        for (int s = 0; s < 3; ++s) doc.m_pRawData[z + s * 6] = raw[s];
        doc.m_dZoneRoc[z] = crosses ? std::round(reading * 1000) / 1000 : doc.m_pRocAtStep[0];
        doc.m_precise.zones[z] = crosses ? SPreciseZone{reading, 0.001 + 0.0002 * z, 0}
                                   : SPreciseZone{0.0, 0.0, kPreciseNoNull | kPreciseNullBeyond};
    }
    doc.m_bResults = true;
    doc.m_precise.bResults = precise;
}

// The reduction the window should show: the document's readings with these settings.
SReductionResult Expected(const CLumetryDoc& doc, const SResultsSettings& settings, int draws) {
    SReductionInput in;
    std::string error;
    if (!ReadingsFromDocument(doc, &in, &error)) return {};
    in.dWavelengthNm = settings.dWavelengthNm;
    in.dTargetConic = settings.dTargetConic;
    if (settings.dRoc > 0) in.roc = settings.dRoc;
    in.nMonteCarlo = draws;
    return ReduceZones(in);
}

// The first number in a text ("−0.021 λ" gives -0.021) and the decimals it was shown with.
struct SShown {
    bool ok = false;
    double value = 0.0;
    int decimals = 0;
};
SShown Shown(const QString& text, int which = 0) {
    static const QRegularExpression number("[\u2212-]?\\d+(\\.(\\d+))?");
    auto it = number.globalMatch(text);
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (i < which) continue;
        QString s = m.captured(0);
        s.replace(QChar(0x2212), '-');
        return {true, s.toDouble(), static_cast<int>(m.captured(2).size())};
    }
    return {};
}

// The text shows the value to its decimals.
bool ShowsValue(const QString& text, double value, int which = 0) {
    const SShown s = Shown(text, which);
    return s.ok && std::abs(s.value - value) <= 0.5 * std::pow(10.0, -s.decimals) + 1e-12;
}

const QString kDash = QStringLiteral("\u2014");

}  // namespace

class TestResults : public QObject {
    Q_OBJECT

private slots:
    // Table, summary and plots show the reduction's own figures, for precise and for classic
    // readings.
    void figuresAreTheReductions_data() {
        QTest::addColumn<bool>("precise");
        QTest::newRow("precise readings") << true;
        QTest::newRow("classic readings") << false;
    }
    void figuresAreTheReductions() {
        QFETCH(bool, precise);
        CScriptedHost host;
        CLumetryDoc doc(host);
        MakeTest(doc, precise);
        CResultsWindow window(host);
        window.Load(doc);
        const SReductionResult r = Expected(doc, SResultsSettings(), CResultsModel::kFullDraws);
        QVERIFY2(r.bOk, r.strError.c_str());
        QVERIFY(window.Model().Reduced());
        QVERIFY(!window.ProblemLabel()->isVisibleTo(&window));

        const CResultsTable& table = *window.Table();
        QCOMPARE(table.rowCount(), 6);
        for (int z = 0; z < 6; ++z) {
            const SZoneResult& e = r.zones[static_cast<size_t>(z)];
            const QByteArray what = QByteArray("zone ") + QByteArray::number(z);
            QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kRadius), e.dRadius), what);
            QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kClassic), doc.m_dZoneRoc[z]), what);
            if (precise) {
                QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kPrecise), doc.m_precise.zones[z].dRoc), what);
                QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kPrecise), doc.m_precise.zones[z].dSigma, 1), what);
            } else {
                QCOMPARE(table.Text(z, CResultsTable::kPrecise), kDash);
            }
            QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kTarget), e.dTarget), what);
            QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kLateral), e.dLateral * 1000), what);
            QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kCouder), e.dCouderRatio), what);
            QVERIFY2(ShowsValue(table.Text(z, CResultsTable::kSurface), e.dSurfaceNm), what);
            QVERIFY(!table.RowMarked(z));
        }

        const SReductionSummary& s = r.summary;
        QVERIFY(ShowsValue(window.FigureValue("Best-fit ROC")->text(), s.dRoc));
        QVERIFY(ShowsValue(window.FigureValue("Conic")->text(), s.dConic));
        QVERIFY(ShowsValue(window.FigureValue("P-V wavefront")->text(), s.dPvWaves));
        QVERIFY(ShowsValue(window.FigureValue("RMS wavefront")->text(), s.dRmsWaves));
        QVERIFY(ShowsValue(window.FigureDetail("P-V wavefront")->text(), s.dPvNm, r.sigma.bValid ? 1 : 0));
        QVERIFY(ShowsValue(window.FigureValue("Strehl")->text(), s.dStrehl));
        QCOMPARE(window.FigureValue("Millies-Lacroix")->text(), QString(s.bMilliesLacroixPass ? "Pass" : "Fail"));
        QVERIFY(ShowsValue(window.FigureDetail("Millies-Lacroix")->text(), s.dMaxCouderRatio));
        // With standard errors on every reading the σ figures are the Monte Carlo's; the
        // conic's keeps the fit's misfit when that is larger.
        QCOMPARE(r.sigma.bValid, precise);
        QVERIFY(ShowsValue(window.FigureValue("Conic")->text(), s.dConicSigma, 1));
        if (precise) {
            QVERIFY(s.dConicSigma >= r.sigma.dConic);
            QVERIFY(ShowsValue(window.FigureDetail("RMS wavefront")->text(), r.sigma.dRmsWaves));
        }

        // The plots: the readings and the target less one offset, the band around the target,
        // the surface from the obstruction to the rim and mirrored, the Couder ratios.
        const CResultsCharts& charts = window.Charts();
        const double offset = charts.ReadingsOffset();
        QCOMPARE(offset, s.dCouderReference);
        const QList<QPointF> readings = charts.ReadingPoints()->points();
        QCOMPARE(readings.size(), qsizetype(6));
        for (int z = 0; z < 6; ++z) {
            QCOMPARE(readings[z].x(), r.zones[z].dRadius);
            QVERIFY(std::abs(readings[z].y() - (r.zones[z].dReading - offset)) < 1e-9);
        }
        const QList<QPointF> target = charts.TargetLine()->points();
        QCOMPARE(target.size(), static_cast<qsizetype>(r.profile.size()));
        const QList<QPointF> upper = charts.Band()->upperSeries()->points();
        const size_t mid = r.profile.size() / 2;
        QVERIFY(std::abs(target[mid].y() - (r.profile[mid].dTarget - offset)) < 1e-9);
        QVERIFY(std::abs(upper[mid].y() - target[mid].y() - r.profile[mid].dBandHalfWidth) < 1e-9);
        const QList<QPointF> right = charts.SurfaceRight()->points(), left = charts.SurfaceLeft()->points();
        QCOMPARE(right.size(), static_cast<qsizetype>(r.profile.size()));
        QCOMPARE(left.size(), right.size());
        QCOMPARE(right.front().x(), 10.0);
        QCOMPARE(right.back().x(), 75.0);
        for (qsizetype i = 0; i < right.size(); ++i) {
            QCOMPARE(right[i].y(), r.profile[static_cast<size_t>(i)].dSurfaceNm);
            QCOMPARE(left[right.size() - 1 - i], QPointF(-right[i].x(), right[i].y()));
        }
        QCOMPARE(charts.SurfaceZones()->points().size(), qsizetype(12));
        // Both axes span the whole mirror; the waves axis is the nm axis at twice the surface.
        QCOMPARE(charts.SurfaceWavesAxis()->max(), charts.SurfaceNmAxis()->max() * 2 / 550.0);
        const QList<QPointF> couder = charts.CouderPoints()->points() + charts.CouderOutside()->points();
        QCOMPARE(couder.size(), qsizetype(6));
        for (const QPointF& p : charts.CouderOutside()->points()) QVERIFY(std::abs(p.y()) > 1.0);
        for (const QPointF& p : charts.CouderPoints()->points()) QVERIFY(std::abs(p.y()) <= 1.0);
    }

    // A zone that never nulled is marked, shows no figure that would need its reading, is left
    // out of the plots' readings and named in the verdict; the others keep their figures.
    void zonesWithoutANull() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        MakeTest(doc, true, {5});
        CResultsWindow window(host);
        window.Load(doc);
        const SReductionResult r = Expected(doc, SResultsSettings(), CResultsModel::kFullDraws);
        QVERIFY(r.bOk);
        QCOMPARE(r.summary.nZonesWithoutNull, 1);
        const CResultsTable& table = *window.Table();
        QVERIFY(table.RowMarked(5));
        for (int c : {CResultsTable::kClassic, CResultsTable::kPrecise, CResultsTable::kLateral,
                      CResultsTable::kCouder, CResultsTable::kSurface})
            QCOMPARE(table.Text(5, c), kDash);
        QCOMPARE(table.Text(5, CResultsTable::kNote), QString("no null: it lies beyond the sweep"));
        for (int z = 0; z < 5; ++z) {
            QVERIFY(!table.RowMarked(z));
            QVERIFY(ShowsValue(table.Text(z, CResultsTable::kSurface), r.zones[z].dSurfaceNm));
        }
        // A partial test: no Pass, nothing called diffraction-limited, the missing zone named,
        // every figure of the surface marked incomplete.
        const QString verdict = window.VerdictLabel()->text();
        QVERIFY2(verdict.contains("Incomplete: zone 5 has no null"), qPrintable(verdict));
        QVERIFY(!verdict.contains("diffraction-limited"));
        QCOMPARE(window.FigureValue("Millies-Lacroix")->text(), QString("Incomplete"));
        QVERIFY(window.FigureDetail("P-V wavefront")->text().startsWith("incomplete"));
        QCOMPARE(window.FigureDetail("Strehl")->text(), QString("incomplete"));
        QCOMPARE(table.Text(5, CResultsTable::kFlags), QString("no-null,null-beyond"));
        QCOMPARE(window.Charts().ReadingPoints()->points().size(), qsizetype(5));
        const QList<QPointF> marks = window.Charts().NoNullPoints()->points();
        QCOMPARE(marks.size(), qsizetype(1));
        QCOMPARE(marks[0].x(), r.zones[5].dRadius);
        QVERIFY(ShowsValue(window.FigureValue("RMS wavefront")->text(), r.summary.dRmsWaves));
        // The surface stops at the last zone with a null on either side: the rim beyond is
        // left open and marked.
        const CResultsCharts& charts = window.Charts();
        for (QLineSeries* s : charts.SurfaceStretches())
            for (const QPointF& p : s->points()) QVERIFY(std::abs(p.x()) <= r.zones[4].dRadius + 1e-9);
        QCOMPARE(charts.SurfaceGaps().size(), size_t{2});
        QCOMPARE(charts.SurfaceGaps()[0]->points().back().x(), 75.0);

        // Accepted, the reduction over the five is the verdict, and says which zone it left out.
        QVERIFY(window.AcceptPartialBox()->isVisible() || !window.isVisible());
        window.AcceptPartialBox()->setChecked(true);
        window.FinishRecompute();
        QVERIFY2(window.VerdictLabel()->text().contains("zone 5 has no null and is left out of the figures"),
                 qPrintable(window.VerdictLabel()->text()));
        QVERIFY(!window.VerdictLabel()->text().contains("Incomplete"));
        QVERIFY(window.FigureValue("Millies-Lacroix")->text() == "Pass" ||
                window.FigureValue("Millies-Lacroix")->text() == "Fail");
    }

    // No reduction, no figures: the reason instead, no number in the summary, empty plots,
    // nothing to save.
    void reductionThatCannotBeMade() {
        struct SCase {
            const char* name;
            std::vector<int> noNull;
            double base;
            bool results;
            const char* reason;
        };
        const SCase cases[] = {
            {"two zones with a null", {0, 1, 2, 3}, 0.0, true, "fewer than three zones with a null (2 of 6)"},
            {"relative readings", {}, -kRoc, true, "enter the mirror's radius of curvature (ROC) above"},
            {"no results", {}, 0.0, false, "The document holds no results"},
        };
        for (const SCase& c : cases) {
            CScriptedHost host;
            CLumetryDoc doc(host);
            MakeTest(doc, true, c.noNull, c.base);
            doc.m_bResults = c.results;
            CResultsWindow window(host);
            window.Load(doc);
            QVERIFY2(!window.Model().Reduced(), c.name);
            QVERIFY2(window.ProblemLabel()->isVisibleTo(&window), c.name);
            QVERIFY2(window.ProblemLabel()->text().contains(c.reason), qPrintable(window.ProblemLabel()->text()));
            for (const char* caption : {"Best-fit ROC", "Conic", "P-V wavefront", "RMS wavefront", "Strehl", "Millies-Lacroix"})
                QVERIFY2(window.FigureValue(caption)->text().isEmpty(), caption);
            QVERIFY(window.VerdictLabel()->text().isEmpty());
            QVERIFY(window.Charts().ReadingPoints()->points().isEmpty());
            QVERIFY(window.Charts().SurfaceRight()->points().isEmpty());
            QVERIFY(window.Charts().CouderPoints()->points().isEmpty());
            QCOMPARE(window.Table()->rowCount(), c.results ? 6 : 0);
            for (int z = 0; z < window.Table()->rowCount(); ++z)
                for (int col : {CResultsTable::kTarget, CResultsTable::kLateral, CResultsTable::kCouder,
                                CResultsTable::kSurface})
                    QCOMPARE(window.Table()->Text(z, col), kDash);
            for (QPushButton* b : window.findChildren<QPushButton*>()) QVERIFY(!b->isEnabled());
        }

        // The radius entered makes relative readings reducible.
        CScriptedHost host;
        CLumetryDoc doc(host);
        MakeTest(doc, true, {}, -kRoc);
        CResultsWindow window(host);
        window.Load(doc);
        window.RocBox()->setValue(kRoc);
        QVERIFY(window.Model().Reduced());
        QVERIFY(!window.ProblemLabel()->isVisibleTo(&window));
        QCOMPARE(window.FigureDetail("Best-fit ROC")->text(), QString("as entered"));
        const SReductionResult r = Expected(doc, {550.0, -1.0, kRoc}, CResultsModel::kQuickDraws);
        QVERIFY(ShowsValue(window.FigureValue("P-V wavefront")->text(), r.summary.dPvWaves));
    }

    // A setting recomputes at once, with few draws while it changes and all of them after.
    void settingsRecomputeAtOnce() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        MakeTest(doc, true);
        CResultsWindow window(host);
        window.Load(doc);
        QVERIFY(!window.RecomputePending());

        window.WavelengthBox()->setValue(650.0);
        QVERIFY(window.RecomputePending());
        QCOMPARE(window.Model().Draws(), CResultsModel::kQuickDraws);
        SReductionResult r = Expected(doc, {650.0, -1.0, 0.0}, CResultsModel::kQuickDraws);
        QVERIFY(ShowsValue(window.FigureValue("P-V wavefront")->text(), r.summary.dPvWaves));
        QVERIFY(ShowsValue(window.FigureDetail("RMS wavefront")->text(), r.sigma.dRmsWaves));
        // The waves axis is the nm axis in waves of the new wavelength.
        QCOMPARE(window.Charts().SurfaceWavesAxis()->max(), window.Charts().SurfaceNmAxis()->max() * 2 / 650.0);
        // The full count follows by itself once the setting rests.
        QTRY_VERIFY_WITH_TIMEOUT(!window.RecomputePending(), 3000);
        QCOMPARE(window.Model().Draws(), CResultsModel::kFullDraws);
        r = Expected(doc, {650.0, -1.0, 0.0}, CResultsModel::kFullDraws);
        QVERIFY(ShowsValue(window.FigureDetail("RMS wavefront")->text(), r.sigma.dRmsWaves));

        // Another target: the target column, the conic's caption and the verdict follow.
        window.ConicBox()->setValue(-0.5);
        window.FinishRecompute();
        QVERIFY(!window.RecomputePending());
        r = Expected(doc, {650.0, -0.5, 0.0}, CResultsModel::kFullDraws);
        QVERIFY(r.bOk);
        for (int z = 0; z < 6; ++z)
            QVERIFY(ShowsValue(window.Table()->Text(z, CResultsTable::kTarget), r.zones[z].dTarget));
        QVERIFY(ShowsValue(window.FigureDetail("Conic")->text(), -0.5));
        QVERIFY(ShowsValue(window.FigureValue("Strehl")->text(), r.summary.dStrehl));
        QCOMPARE(window.FigureValue("Millies-Lacroix")->text(), QString(r.summary.bMilliesLacroixPass ? "Pass" : "Fail"));
        // A paraboloid against an ellipse's target is overcorrected.
        QVERIFY2(window.VerdictLabel()->text().contains("Overcorrected by 99 %"), qPrintable(window.VerdictLabel()->text()));
        // The new settings survive a new load of the document.
        window.Load(doc);
        QCOMPARE(window.Model().Input().dTargetConic, -0.5);
        QCOMPARE(window.Model().Input().dWavelengthNm, 650.0);
    }

    void savesPngAndPdf() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        CScriptedHost host;
        CLumetryDoc doc(host);
        MakeTest(doc, true);
        doc.m_strPathName = dir.Path("mirror.lum").toStdString();
        CResultsWindow window(host);
        window.resize(1000, 760);
        window.Load(doc);

        // Through the buttons: the name offered, the extension added.
        host.saveNames.push_back(dir.Path("picture").toStdString());
        host.saveNames.push_back(dir.Path("report").toStdString());
        window.OnSavePng();
        window.OnSavePdf();
        QCOMPARE(host.saveRequests.size(), size_t(2));
        QCOMPARE(host.saveRequests[0].initialName, std::string("mirror-results.png"));
        QCOMPARE(host.saveRequests[1].initialName, std::string("mirror-results.pdf"));
        QVERIFY(host.messages.empty());
        const QImage picture(dir.Path("picture.png"));
        QCOMPARE(picture.size(), window.size());
        QFile pdf(dir.Path("report.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>") + bytes.count("/Type /Page/"),
                 qsizetype(1));

        // A failed save leaves the old file whole and says what failed.
        const QByteArray old = "the old file";
        auto writeOld = [&](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(old) == old.size();
        };
        auto content = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QString locked = dir.Path("locked.pdf");
        QVERIFY(writeOld(locked));
        QVERIFY(::chmod(locked.toLocal8Bit().constData(), 0444) == 0);
        host.saveNames.push_back(locked.toStdString());
        window.OnSavePdf();
        QCOMPARE(host.messages.size(), size_t(1));
        QVERIFY2(QString::fromStdString(host.messages[0]).contains("locked.pdf"), host.messages[0].c_str());
        QCOMPARE(content(locked), old);

        // A write that fails half-way, as on a full disk: the file size limit cuts it off.
        for (const bool pdfFile : {false, true}) {
            const QString path = dir.Path(pdfFile ? "full.pdf" : "full.png");
            QVERIFY(writeOld(path));
            std::string error;
            struct rlimit was {};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &was) == 0);
            const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = was;
            small.rlim_cur = 2000;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
            const bool saved = pdfFile ? window.SavePdf(path.toStdString(), &error)
                                       : window.SavePng(path.toStdString(), &error);
            ::setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, oldSignal);
            QVERIFY(!saved);
            QVERIFY2(QString::fromStdString(error).contains(pdfFile ? "full.pdf" : "full.png"), error.c_str());
            QCOMPARE(content(path), old);
            QCOMPARE(QDir(dir.Path("")).entryList({"*.tmp*", ".*full*"}, QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // Loading a file with results opens the window with them; a file without clears it; the
    // View menu's item opens it only while there are results.
    void opensOnLoadingAFileWithResults() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        CScriptedHost host;
        CLumetryDoc saved(host);
        MakeTest(saved, true, {2});
        std::string error;
        const QString withResults = dir.Path("with.lum"), without = dir.Path("without.lum");
        QVERIFY(saved.SaveFile(withResults.toStdString(), &error));
        saved.m_bResults = false;
        QVERIFY(saved.SaveFile(without.toStdString(), &error));

        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        CResultsWindow& results = *frame.Results();
        QVERIFY(!results.isVisible());
        QMenu* view = nullptr;
        for (QMenu* popup : frame.Popups())
            if (popup->title() == "&View") view = popup;
        QVERIFY(view);
        frame.UpdatePopup(view);
        QVERIFY(!frame.ResultsAction()->isEnabled());
        QVERIFY(frame.OpenDocumentFile(without));
        QVERIFY(!results.isVisible());
        QVERIFY(frame.OpenDocumentFile(withResults));
        QVERIFY(results.isVisible());
        frame.UpdatePopup(view);
        QVERIFY(frame.ResultsAction()->isEnabled());
        QVERIFY(results.Model().Reduced());
        QVERIFY(results.Table()->RowMarked(2));
        QVERIFY(results.windowTitle().startsWith("Results: with.lum"));
        const SReductionResult r = Expected(doc, SResultsSettings(), CResultsModel::kFullDraws);
        QVERIFY(ShowsValue(results.FigureValue("P-V wavefront")->text(), r.summary.dPvWaves));

        // Another file without results: the open window says there are none.
        QVERIFY(frame.OpenDocumentFile(without));
        QVERIFY(results.isVisible());
        QVERIFY(!results.Model().HasReadings());
        QVERIFY(results.ProblemLabel()->text().contains("holds no results"));
        results.close();
        QVERIFY(frame.OpenDocumentFile(withResults));
        QVERIFY(results.isVisible());
        results.close();
        frame.ResultsAction()->trigger();
        QVERIFY(results.isVisible());
    }
};

QTEST_MAIN(TestResults)
#include "test_results.moc"
