// Hand readings in the desktop program: the readings editor reduces as a user types and
// pastes, in mm or inches; the Couder mask prints 1:1; an interferometer's wavefront compares in
// the results window; the menus offer the new commands.
#include <cmath>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>

#include "ScriptedHost.h"
#include "TestDir.h"
#include "app/CouderMaskDlg.h"
#include "app/MainFrame.h"
#include "app/NumberBox.h"
#include "app/ReadingsEditor.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "formats/Foucault2File.h"
#include "formats/FringeZernike.h"
#include "formats/WavefrontCompare.h"
#include "formats/WavefrontMap.h"
#include "formats/WftFile.h"
#include "reduce/ZonalReduction.h"
#include "view/ResultsCharts.h"
#include "view/ResultsTable.h"
#include "view/ResultsText.h"
#include "view/ResultsWindow.h"

namespace {

// The published 200 mm f/6 four-zone Couder session, three readings a zone, as typed.
const char* const kRows[4][5] = {{"0", "50", "0.49", "0.47", "0.50"},
                                 {"50", "70.7", "1.52", "1.49", "1.51"},
                                 {"70.7", "86.6", "2.60", "2.57", "2.59"},
                                 {"86.6", "100", "3.65", "3.67", "3.66"}};

void TypeSession(CReadingsEditor& editor) {
    SHandSession s;
    s.mirror.dDiameter = 200;
    s.mirror.dRoc = 2400;
    s.mirror.eKind = EReadingKind::kFixedSourceKnife;
    s.mirror.eRule = EZoneRadius::kCouder;
    editor.SetSession(s, "session");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) editor.Table()->setItem(r, c, new QTableWidgetItem(kRows[r][c]));
}

}  // namespace

class TestReadingsEditor : public QObject {
    Q_OBJECT
private slots:
    // Every cell typed recomputes; the figures are the reduction of the averaged readings.
    void reducesAsTheReadingsAreTyped() {
        CScriptedHost host;
        CReadingsEditor editor(host, nullptr);
        TypeSession(editor);
        editor.Results()->FinishRecompute();
        const CResultsModel& m = editor.Results()->Model();
        QVERIFY(m.Reduced());
        SReductionInput in;
        std::string error;
        QVERIFY(HandSessionInput(editor.Session(), &in, &error));
        QCOMPARE(in.zones[1].dReading, (1.52 + 1.49 + 1.51) / 3);
        QVERIFY(std::abs(in.zones[1].dSigma - 0.0152753 / std::sqrt(3.0)) < 1e-6);
        in.nMonteCarlo = CResultsModel::kFullDraws;
        const SReductionResult direct = ReduceZones(in);
        QCOMPARE(m.Result().summary.dRmsWaves, direct.summary.dRmsWaves);
        QVERIFY(m.Test().bOutside);
        // A reading changed by hand moves the figures at once.
        const double before = m.Result().summary.dRmsWaves;
        editor.Table()->item(3, 2)->setText("3,95");  // a decimal comma, typed
        QVERIFY2(m.Result().summary.dRmsWaves > before + 0.005,
                 qPrintable(QString("%1 then %2").arg(before).arg(m.Result().summary.dRmsWaves)));
        // Edges that fall are refused with the zone named; the results keep the last good ones.
        editor.Table()->item(2, 1)->setText("60");
        QVERIFY(editor.ProblemLabel()->text().contains("zone 3: its edges must rise"));
    }

    void pastesRowsFromASpreadsheet() {
        CScriptedHost host;
        CReadingsEditor editor(host, nullptr);
        editor.DiameterBox()->setValue(200);
        editor.RocBox()->setValue(2400);
        std::string error;
        QVERIFY(editor.PasteRows("0\t50\t0,49\t0,47\n50\t70,7\t1,52\n70,7\t86,6\t2,6\n86,6\t100\t3,66\n", &error));
        QCOMPARE(editor.Table()->item(1, 1)->text(), QString("70.7"));
        QCOMPARE(editor.Table()->item(0, 3)->text(), QString("0.47"));
        QVERIFY(editor.Results()->Model().Reduced());
        QVERIFY(!editor.PasteRows("0\t50\tx\n", &error));
        QVERIFY(error.find("line 1") != std::string::npos);
        QCOMPARE(editor.Table()->item(0, 3)->text(), QString("0.47"));  // nothing changed
    }

    // Inches shown, mm reduced: the same session in either unit gives the same mirror.
    void inchesAsWellAsMillimetres() {
        CScriptedHost host;
        CReadingsEditor editor(host, nullptr);
        TypeSession(editor);
        editor.Results()->FinishRecompute();
        const double rms = editor.Results()->Model().Result().summary.dRmsWaves;
        editor.SetUnit(ELengthUnit::kInch);
        QVERIFY(std::abs(editor.DiameterBox()->value() - 200 / 25.4) < 1e-4);
        QCOMPARE(editor.Table()->item(1, 1)->text().left(6), QString("2.7834"));
        QVERIFY(editor.DiameterBox()->suffix().contains("in"));
        editor.Results()->FinishRecompute();
        QVERIFY(std::abs(editor.Results()->Model().Result().summary.dRmsWaves - rms) < 1e-6);
        QVERIFY(std::abs(editor.Results()->Model().Input().dDiameter - 200.0) < 1e-4);
        // The results beside it show their lengths in inches too; the ROC typed stays 2400 mm.
        CResultsWindow* results = editor.Results();
        const double radius = results->Model().Zones()[1].dRadius;
        QCOMPARE(results->Table()->Text(1, CResultsTable::kRadius), ResultNumber(radius / 25.4, UnitDecimals(ELengthUnit::kInch, 2)));
        QVERIFY(results->Table()->horizontalHeaderItem(CResultsTable::kRadius)->text().contains("(in)"));
        QVERIFY(results->FigureValue("Best-fit ROC")->text().endsWith(" in"));
        QVERIFY(std::abs(results->RocBox()->value() - 2400 / 25.4) < 1e-4);
        QVERIFY(std::abs(results->Model().Settings().dRoc - 2400) < 1e-3);
        results->UnitBox()->setCurrentIndex(0);  // back to mm from the results window
        QVERIFY(editor.DiameterBox()->suffix().contains("mm"));
        QCOMPARE(results->Table()->Text(1, CResultsTable::kRadius), ResultNumber(radius, 2));
    }

    // Both decimal signs in a number box, whatever the locale.
    void numberBoxesTakeEitherDecimalSign() {
        CNumberBox box;
        box.setRange(0, 1000);
        box.setDecimals(3);
        QCOMPARE(box.valueFromText("12,5"), 12.5);
        QCOMPARE(box.valueFromText("12.5"), 12.5);
        QString text = "1,25";
        int pos = 0;
        QCOMPARE(box.validate(text, pos), QValidator::Acceptable);
        text = "1,2,5";
        QVERIFY(box.validate(text, pos) != QValidator::Acceptable);  // kept, marked, not taken
    }

    // The mask at 10 px to the mm: the scale bar is 100 mm long to the pixel, the zones' edges
    // are those of an equal-area mask; the PDF's page is A4 and holds the mask whole.
    void couderMaskPrintsOneToOne() {
        const SCouderMask mask = MakeCouderMask(200, 0, 4, EMaskRule::kEqualArea, EZoneRadius::kCouder);
        QImage image(2000, 2000, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            PaintCouderMask(p, mask, QPointF(800, 700), 10.0, ELengthUnit::kMillimetre);
        }
        // The bar lies 8 mm below the card, which reaches 10 mm beyond the rim.
        const int y = 700 + (100 + 10 + 8) * 10;
        QVERIFY(y < image.height());
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
            }
        QVERIFY2(std::abs((last - first) - 1000) <= 3, qPrintable(QString("%1 px").arg(last - first)));
        QCOMPARE(qGray(image.pixel(800 + 600, 700)), 255);  // a window of zone 4 is cut out
        CInTempDir dir;
        QVERIFY(dir.Ok());
        // The page in points, 1/72 inch: A4 (210 x 297 mm) for a 150 mm mirror's card, A3
        // (297 x 420 mm) for a 200 mm one's, which A4 cannot hold at 1:1.
        const struct {
            double diameter, width, height;
        } pages[] = {{150, 210, 297}, {200, 297, 420}};
        for (const auto& page : pages) {
            std::string error;
            const SCouderMask m = MakeCouderMask(page.diameter, 0, 4, EMaskRule::kEqualArea, EZoneRadius::kCouder);
            QVERIFY(WriteCouderMaskPdf(m, ELengthUnit::kMillimetre, dir.Path("mask.pdf").toStdString(), &error));
            QFile pdf(dir.Path("mask.pdf"));
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            QVERIFY(bytes.startsWith("%PDF"));
            const QRegularExpression box(R"(/MediaBox \[([^\]]*)\])");
            const auto match = box.match(QString::fromLatin1(bytes));
            QVERIFY(match.hasMatch());
            const QStringList size = match.captured(1).simplified().split(' ');
            QCOMPARE(size.size(), 4);
            QVERIFY(std::abs(size[2].toDouble() - page.width / 25.4 * 72) < 1);
            QVERIFY(std::abs(size[3].toDouble() - page.height / 25.4 * 72) < 1);
        }
        CCouderMaskDlg dialog(200, 0, ELengthUnit::kMillimetre);
        QVERIFY(dialog.EdgesLabel()->text().contains("2: 50 mm to 70.71 mm, 61.24 mm"));
    }

    // A wavefront of the same mirror with 0.03 wave more spherical: the results window states
    // the RMS difference of that term, 0.03 / sqrt(5), and draws the interferometer's profile.
    void wavefrontComparesInTheResultsWindow() {
        CScriptedHost host;
        CReadingsEditor editor(host, nullptr);
        TypeSession(editor);
        CResultsWindow* window = editor.Results();
        window->FinishRecompute();
        SWavefrontMap map;
        std::string error;
        QVERIFY(WavefrontFromReduction(window->Model().Input(), window->Model().Result(), SWavefrontSettings{}, &map, &error));
        for (int row = 0; row < map.nRows; ++row)
            for (int col = 0; col < map.nCols; ++col)
                if (map.InPupil(col, row)) {
                    const double x = map.PupilX(col), y = map.PupilY(row);
                    map.At(col, row) += 0.03 * FringeZernike(8, std::hypot(x, y), 0);
                }
        CInTempDir dir;
        QVERIFY(WriteWftFile(dir.Path("m.wft").toStdString(), map, &error));
        QVERIFY(!window->ImportWavefront(dir.Path("none.wft").toStdString(), &error));
        QVERIFY(!window->WavefrontLabel()->isVisibleTo(window));
        QVERIFY2(window->ImportWavefront(dir.Path("m.wft").toStdString(), &error), error.c_str());
        const auto& w = window->Model().Wavefront();
        QVERIFY(w && w->strProblem.empty());
        QVERIFY(std::abs(w->comparison.dRmsDifferenceWaves - 0.03 / std::sqrt(5.0)) < 0.001);
        QVERIFY(window->WavefrontLabel()->text().contains("RMS difference 0.013"));
        QVERIFY(!window->Charts().WavefrontRight()->points().isEmpty());
        // A new reading recompares at once.
        const double before = w->comparison.dRmsDifferenceWaves;
        editor.Table()->item(3, 2)->setText("3.95");
        QVERIFY(std::abs(window->Model().Wavefront()->comparison.dRmsDifferenceWaves - before) > 0.002);
    }

    // A Foucault2 file's last measure opens into the editor and reduces as Foucault2's mirror;
    // saved again, the readings read back.
    void opensAndSavesFoucault2Files() {
        CInTempDir dir;
        QFile f(dir.Path("m.foucault2"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0.Measure=0.486 1.510 2.589 3.662\n0.Type=MirrorCouderMeasure\nConical=-1\n"
                "Diameter=200\nFocal=1200\nHx=50 70.7 86.6 100\nMovingLight=0\nName=published\n");
        f.close();
        CScriptedHost host;
        CReadingsEditor editor(host, nullptr);
        std::string error;
        QVERIFY(!editor.OpenFoucault2(dir.Path("none.foucault2").toStdString(), &error));
        QVERIFY2(editor.OpenFoucault2(dir.Path("m.foucault2").toStdString(), &error), error.c_str());
        editor.Results()->FinishRecompute();
        const CResultsModel& m = editor.Results()->Model();
        QVERIFY(m.Reduced());
        QVERIFY(std::abs(m.Result().summary.dRmsNm - 3.1) < 0.15);
        QCOMPARE(m.Input().eKind, EReadingKind::kFixedSourceKnife);
        QVERIFY(editor.SaveFoucault2(dir.Path("out.foucault2").toStdString(), &error));
        QVERIFY(editor.OpenFoucault2(dir.Path("out.foucault2").toStdString(), &error));
        editor.Results()->FinishRecompute();
        QVERIFY(std::abs(m.Result().summary.dRmsNm - 3.1) < 0.15);
    }

    // A test's complete CSV and Foucault2 file from the Export menu, with the results window's
    // settings; the dialog names both CSVs with their extension.
    void exportsATestFromTheMenu() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        doc.m_nZones = 5;
        doc.m_nRocSteps = 2;
        doc.AllocateZoneArrays(false);
        doc.m_dMirrorRadius = 75;
        doc.m_dObstructionRadius = 0;
        for (int z = 0; z < 5; ++z) {
            const double h = 7.5 + 15 * z;
            doc.m_pZoneRadius[z] = h;
            doc.m_dZoneRoc[z] = 2400 + h * h / 4800;
            doc.m_precise.zones[z] = {2400 + h * h / 4800, 0.0005, 0};
            doc.m_pRawData[z] = -3;
            doc.m_pRawData[z + 5] = 2;
        }
        doc.m_pRocAtStep[0] = 2400;
        doc.m_pRocAtStep[1] = 2400.5;
        doc.m_precise.bResults = true;
        doc.m_bResults = true;
        CMainFrame frame(doc, host, nullptr);
        CInTempDir dir;
        host.saveNames = {dir.Path("full.csv").toStdString(), dir.Path("m.foucault2").toStdString()};
        frame.Execute(kCmdExportCompleteCsv);
        frame.Execute(kCmdExportFoucault2);
        QVERIFY2(host.messages.empty(), host.messages.empty() ? "" : host.messages[0].c_str());
        QCOMPARE(host.saveRequests.size(), size_t{2});
        QCOMPARE(host.saveRequests[0].filter,
                 std::string("Complete CSV, every column (*.csv)|*.csv|Classic CSV, radius and ROC (*.csv)|*.csv||"));
        QFile csv(dir.Path("full.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QVERIFY(lines[0].startsWith("Radius [mm],Classic reading [mm],Precise reading [mm],Sigma [mm],Flags"));
        QCOMPARE(lines.size(), 7);  // header, five zones, the end of the last line
        SFoucault2File f;
        std::string error;
        QVERIFY2(ReadFoucault2File(dir.Path("m.foucault2").toStdString(), &f, &error), error.c_str());
        QCOMPARE(f.measures.size(), size_t{1});
        QCOMPARE(f.measures[0].readings.size(), size_t{5});
        QVERIFY(f.bMovingLight);
    }

    void menusOfferTheNewCommands() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        for (int id : {kCmdNewFromReadings, kCmdImportWavefront, kCmdCouderMask}) {
            QVERIFY(frame.MenuAction(id));
            frame.UpdatePopup(frame.Popups()[0]);
            QVERIFY(frame.MenuAction(id)->isEnabled());
        }
        for (int id : {kCmdExportCompleteCsv, kCmdExportWavefront, kCmdExportZernikes, kCmdExportFoucault2}) {
            QVERIFY(frame.MenuAction(id));
            frame.UpdatePopup(frame.Popups()[9]);
            QVERIFY(!frame.MenuAction(id)->isEnabled());  // no results yet
        }
        QVERIFY(!frame.Readings());
        frame.Execute(kCmdNewFromReadings);
        QVERIFY(frame.Readings() && frame.Readings()->isVisible());
    }
};

QTEST_MAIN(TestReadingsEditor)
#include "test_readings_editor.moc"
