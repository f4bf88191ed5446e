// The window's own figures under a decimal-comma locale: the whole process runs under
// de_DE.UTF-8, as a German desktop starts it (QApplication takes the locale from the
// environment), and the log, the status bar and the curves' axes still write decimal points.
// Every box where a number is typed takes a point and the comma alike, never a group
// separator, shows points, and marks what it cannot read.
#include <clocale>
#include <cstdlib>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QtTest>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "BoxAnswers.h"
#include "ScriptedHost.h"
#include "app/MainFrame.h"
#include "app/ManualPromptDlg.h"
#include "app/MirrorDialogs.h"
#include "app/ParametersDlg.h"
#include "app/QtDocHost.h"
#include "app/RocInputDlg.h"
#include "app/SimCameraDlg.h"
#include "app/SimulatedStand.h"
#include "app/SweepPlanBox.h"
#include "app/StatusPanel.h"
#include "doc/ParametersForm.h"
#include "view/NumberInput.h"
#include "view/ResultsWindow.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "view/BrightnessCurves.h"
#include "view/StandLog.h"

namespace {

// Types into a spin box as a user does: the whole text replaced.
void TypeInto(QAbstractSpinBox* box, const QString& text) {
    auto* edit = box->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

bool Marked(const QWidget* box) { return box->property("numberRefused").toBool(); }

// Every spin box under `top` is one of the program's number boxes (a plain Qt one would read
// "0.5" under this locale as 5).
void OnlyNumberBoxes(const QWidget* top) {
    for (const QAbstractSpinBox* box : top->findChildren<QAbstractSpinBox*>()) {
        QVERIFY2(qobject_cast<const CNumberSpinBox*>(box) || qobject_cast<const CIntegerSpinBox*>(box),
                 qPrintable(box->objectName() + " " + box->metaObject()->className()));
    }
}

}  // namespace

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


    // The one reading of every box: a point or the locale's comma as the decimal sign, never a
    // group separator for either.
    void typedNumbersReadTheSameUnderAnyLocale() {
        const QLocale german = QLocale::system();
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        struct SCase {
            const char* text;
            std::optional<double> german, english;
        };
        const SCase cases[] = {
            {"-0.5", -0.5, -0.5},        {"-0,5", -0.5, std::nullopt},
            {"632.8", 632.8, 632.8},     {"632,8", 632.8, std::nullopt},
            {" 1.234 ", 1.234, 1.234},   {"1.234,5", std::nullopt, std::nullopt},
            {"1,234.5", std::nullopt, std::nullopt}, {"12 345", std::nullopt, std::nullopt},
            {"1e3", 1000.0, 1000.0},     {"2,5e-3", 0.0025, std::nullopt},
            {"\u22121", -1.0, -1.0},     {".5", 0.5, 0.5},
            {"", std::nullopt, std::nullopt}, {"-", std::nullopt, std::nullopt},
            {"inf", std::nullopt, std::nullopt}, {"1.2.3", std::nullopt, std::nullopt},
            {"1e400", std::nullopt, std::nullopt},
        };
        for (const SCase& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            QCOMPARE(ReadTypedNumber(text, german), c.german);
            QCOMPARE(ReadTypedNumber(text, english), c.english);
        }
        QCOMPARE(ReadTypedInteger("25600"), std::optional<long long>(25600));
        QCOMPARE(ReadTypedInteger("25.600"), std::optional<long long>());
        QCOMPARE(ReadTypedInteger("25,6"), std::optional<long long>());
        QCOMPARE(TypedNumberForForm("0,05"), std::optional<std::string>("0.05"));
        QCOMPARE(ShowNumber(2399.5 + 19 * (1280 / 25600.0)), QString("2400.45"));
        // Readings pasted from a sheet of either kind: a lone comma is a decimal comma anywhere.
        QCOMPARE(ReadSheetNumber("0,49", english), std::optional<double>(0.49));
        QCOMPARE(ReadSheetNumber("1.234,5", german), std::optional<double>());
        QCOMPARE(ReadSheetNumber("1,234.5", english), std::optional<double>());
    }

    // The results window's settings: what a German user types is what is reduced.
    void resultsSettingsTakeBothDecimalSigns() {
        CScriptedHost host;
        CResultsWindow window(host);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Points on show, as beside every other figure.
        QCOMPARE(window.WavelengthBox()->text(), QString("550.0 nm"));
        QCOMPARE(window.ConicBox()->text(), QString("-1.000"));

        TypeInto(window.ConicBox(), "-0.5");
        QCOMPARE(window.ConicBox()->value(), -0.5);
        TypeInto(window.WavelengthBox(), "632.8");
        QCOMPARE(window.WavelengthBox()->value(), 632.8);
        TypeInto(window.WavelengthBox(), "589,3");
        QCOMPARE(window.WavelengthBox()->value(), 589.3);
        QVERIFY(!Marked(window.WavelengthBox()));
        // A text it cannot read is marked, and the value stays the last one read on the way
        // ("-1.000", never -1000.5).
        TypeInto(window.ConicBox(), "-1.000,5");
        QVERIFY(Marked(window.ConicBox()));
        QCOMPARE(window.ConicBox()->value(), -1.0);
        QVERIFY(!window.ConicBox()->toolTip().isEmpty());
        TypeInto(window.ConicBox(), "0");
        QVERIFY(!Marked(window.ConicBox()));
        QCOMPARE(window.ConicBox()->value(), 0.0);
    }

    // The parameter dialog and the ROC input hand the form what was meant.
    void dialogsTakeTheComma() {
        CQtDocHost host;
        CLumetryDoc doc(host);
        QStringList messages;
        bool dialogOk = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CParametersDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->m_onError = [&](const QString& m) { messages << m; };
            // The planned sweep's boxes.
            OnlyNumberBoxes(dlg);
            TypeInto(dlg->PlanBox()->SlitBox(), "0.05");
            QCOMPARE(dlg->PlanBox()->SlitBox()->value(), 0.05);
            TypeInto(dlg->PlanBox()->ConicBox(), "-0,5");
            QCOMPARE(dlg->PlanBox()->ConicBox()->value(), -0.5);
            const double roc = dlg->PlanBox()->RocBox()->value();
            TypeInto(dlg->PlanBox()->RocBox(), "2.400,5");
            QVERIFY(Marked(dlg->PlanBox()->RocBox()));
            QCOMPARE(dlg->PlanBox()->RocBox()->value(), roc);
            dialogOk = true;
            dlg->Edit(CParametersForm::kRocIncrement)->setText("1.000,5");
            QVERIFY(Marked(dlg->Edit(CParametersForm::kRocIncrement)));
            dlg->accept();  // refused: the dialog stays
            QCOMPARE(messages.size(), 1);
            dlg->Edit(CParametersForm::kRocIncrement)->setText("0,1");
            QVERIFY(!Marked(dlg->Edit(CParametersForm::kRocIncrement)));
            dlg->Edit(CParametersForm::kDiameter)->setText("203,2");
            dlg->Edit(CParametersForm::kZones)->setText("2.0");  // no whole number
            QVERIFY(Marked(dlg->Edit(CParametersForm::kZones)));
            dlg->accept();
            QCOMPARE(messages.size(), 2);
            dlg->Edit(CParametersForm::kZones)->setText("20");
            dlg->accept();
        });
        doc.OnChangeParameters();
        QCOMPARE(doc.m_dRocIncrement, 0.1);
        QVERIFY(dialogOk);
        QCOMPARE(doc.m_dMirrorRadius, 101.6);
        QCOMPARE(doc.m_nZones, 20);

        CRocInputDlg roc(2399.5 + 19 * (1280 / 25600.0));
        QCOMPARE(roc.Edit()->text(), QString("2400.45"));
        roc.Edit()->setText("2400,25");
        roc.accept();
        QCOMPARE(roc.Value(), std::optional<double>(2400.25));
    }

    // The new mirror's dialog: its numbers typed with a point.
    void newMirrorDialogTakesThePoint() {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            OnlyNumberBoxes(dlg);
            const auto boxes = dlg->findChildren<QDoubleSpinBox*>();
            QVERIFY(boxes.size() >= 4);
            TypeInto(boxes[3], "-0.95");  // the target conic
            QCOMPARE(boxes[3]->value(), -0.95);
            seen = true;
            dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        SMirrorInfo proposal;
        proposal.dDiameter = 150;
        proposal.dRoc = 2400;
        const auto info = RunNewMirrorDialog(nullptr, proposal);
        QVERIFY(seen);
        QVERIFY(info);
        QCOMPARE(info->dTargetConic, -0.95);
    }

    // The virtual camera's source dialog: a comma in the noise, no separators in the levels.
    void virtualCameraBoxes() {
        CSimulatedStand stand;
        QVERIFY(stand.IsOpen());
        CSimCameraDlg dlg(stand, CSimCameraDlg::EPage::Source);
        TypeInto(dlg.ReadNoiseBox(), "2,5");
        QCOMPARE(dlg.ReadNoiseBox()->value(), 2.5);
        const int exposure = dlg.ExposureBox()->value();
        TypeInto(dlg.ExposureBox(), "1.5");
        QVERIFY(Marked(dlg.ExposureBox()));
        QCOMPARE(dlg.ExposureBox()->value(), exposure);
    }

    // A manual move's prompt: its mm with decimal points, its direction and where it ends.
    void manualPromptKeepsItsDecimalPoint() {
        CQtDocHost host;
        CLumetryDoc doc(host);
        host.SetDocument(&doc);
        QString heading, detail;
        host.m_onPromptShown = [&](CManualPromptDlg& dlg) {
            heading = dlg.HeadingLabel()->text();
            detail = dlg.DetailLabel()->text();
            dlg.DoneButton()->click();
        };
        doc.OnRocMove(+0.1);
        QCOMPARE(heading, QString("Move the ROC axis 0.1000 mm away from the mirror, then press Done."));
        QCOMPARE(detail, QString("It then stands at 0.1000 mm on the ROC axis's scale (now 0.0000 mm)."));
        QCOMPARE(doc.m_pStage->m_dRocPos, 0.1);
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
