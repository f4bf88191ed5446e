// The parameter dialog, the ROC input and the port dialog: what they show, what OK refuses
// (message, focus, dialog open, nothing stored) and what it stores.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <QDoubleSpinBox>
#include <QtTest>

#include "ScriptedHost.h"
#include "app/ComPortDlg.h"
#include "app/ParametersDlg.h"
#include "app/SweepPlanBox.h"
#include "app/QtDocHost.h"
#include "app/RocInputDlg.h"
#include "doc/LumetryDoc.h"
#include "doc/ParametersForm.h"

using F = CParametersForm;

// Drives real dialog objects from Qt Test slots and compares field texts, dialog results and
// document members after OK or cancel. Some tests build a dialog directly and call accept()
// themselves. Others go through a document command that blocks while its modal dialog is open, so
// the actions for that dialog are queued beforehand with WhenOpen. Parameter values travel from
// the document into a form, from there into the dialog's fields, and back again, reaching the
// document when the form is applied. Each slot builds its own objects, so the tests share no state
// and do not depend on their order.
class TestDialogs : public QObject {
    Q_OBJECT

    // Runs `act` on the modal dialog of type D once the code under test has opened it.
    template <typename D>
    static void WhenOpen(std::function<void(D&)> act) {
        // The zero timer fires once the event loop runs, which here is the modal dialog's own
        // loop, so WhenOpen must be called before the command that opens the dialog. `act` is
        // captured by copy because WhenOpen has returned by then; what `act` itself captures by
        // reference must still be alive.
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dialog) {
                // Falls back to the top-level windows when the active modal widget is not a D.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if ((dialog = qobject_cast<D*>(w)) && w->isVisible()) break;
            }
            // A failed check returns from this lambda alone. The test function carries on after
            // the command, which is why callers copy what they saw into locals and check it there.
            QVERIFY(dialog);
            act(*dialog);
        });
    }

private slots:
    // The planned sweep: "Plan the Sweep" writes the plan's steps and increment into the fields
    // and says what it covers and how long it takes; OK stores the plan's moves and the
    // refinement; a step count typed over it keeps the classic sweep.
    void plansTheSweep() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CParametersForm form;
        // Load copies the document's values into the form, so the document has to be set up before
        // this call; later changes to it would not reach the dialog.
        form.Load(doc);
        CParametersDlg dlg(form);
        CSweepPlanBox& box = *dlg.PlanBox();
        QVERIFY(box.Plan());
        QCOMPARE(dlg.Edit(F::kRocSteps)->text(), QString("34"));
        QCOMPARE(dlg.Edit(F::kRocIncrement)->text(), QString("0.05"));
        QVERIFY2(box.Summary()->text().startsWith("34 steps from 2399.774 mm"), qPrintable(box.Summary()->text()));
        QVERIFY(box.Summary()->text().contains("about 10 minutes"));
        QVERIFY(box.Summary()->text().contains("Every zone's expected null lies inside"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // accept() hands the fields to the form, and the document changes here. Checking the
        // document before Apply would still find the old values.
        QVERIFY(form.Apply(doc));
        QCOMPARE(doc.m_nRocSteps, 34);
        // Moves lie between steps, so there is one fewer: 34 steps need 33 moves.
        QCOMPARE(doc.m_sweep.moves.size(), size_t{33});
        QVERIFY(doc.m_refine.bEnabled);
        QCOMPARE(doc.m_refine.nBudget, 60);

        // A fast mirror with a narrow slit: finer steps near the nulls of short straight parts.
        CLumetryDoc fast(host);
        // The document holds the radius while the dialog shows the diameter, so 150 here is a 300
        // mm mirror. With the ROC of 1800 mm set below, the focal length is 900 mm, which makes it
        // f/3.
        fast.m_dMirrorRadius = 150;
        CParametersForm fastForm;
        fastForm.Load(fast);
        CParametersDlg fastDlg(fastForm);
        fastDlg.PlanBox()->RocBox()->setValue(1800);
        fastDlg.PlanBox()->SlitBox()->setValue(0.02);
        QVERIFY(fastDlg.PlanBox()->Plan());
        const QString fastText = fastDlg.PlanBox()->Summary()->text();
        // Within the dialog's 100 steps, the steps nearest the nulls finer than the others.
        QVERIFY2(fastText.startsWith("100 steps from 1799.128 mm"), qPrintable(fastText));
        QVERIFY2(fastText.contains("0.0440 to 0.1314 mm apart"), qPrintable(fastText));
        // Typed over: the classic sweep as typed.
        fastDlg.Edit(F::kRocSteps)->setText("80");
        // The plan had filled in 100 steps. Since 80 no longer matches it, the stored move list
        // must come out empty and the plain step count applies.
        fastDlg.accept();
        QVERIFY(fastForm.Apply(fast));
        QVERIFY(fast.m_sweep.moves.empty());
        QCOMPARE(fast.m_nRocSteps, 80);
    }

    void showsTheDocumentsValues() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CParametersForm form;
        form.Load(doc);
        CParametersDlg dlg(form);
        QCOMPARE(dlg.windowTitle(), QString("Mirror and Test Parameters"));
        const struct { int id; const char* text; } shown[] = {
            {F::kDiameter, "150"}, {F::kObstruction, "20"}, {F::kRocIncrement, "0.05"},
            {F::kRocSteps, "100"}, {F::kZones, "40"}, {F::kPause, "3"}, {F::kPauseShown, "3"},
            {F::kKnifeSteps, "25600"}, {F::kRocStepsPerMm, "25600"},
        };
        for (const auto& s : shown) {
            QVERIFY(dlg.Edit(s.id));
            QCOMPARE(dlg.Edit(s.id)->text(), QString(s.text));
        }
        // Compares the beginning of each command, so its line ending, which the field shows in
        // escaped form, plays no part here.
        QVERIFY(dlg.Edit(F::kRocPlusCmd)->text().startsWith("mgw %d"));
        QVERIFY(dlg.Edit(F::kRocMinusCmd)->text().startsWith("mge %d"));
        QVERIFY(dlg.Edit(F::kKnifePlusCmd)->text().startsWith("mgs %d"));
        QVERIFY(dlg.Edit(F::kKnifeMinusCmd)->text().startsWith("mgn %d"));
        QVERIFY(dlg.Check()->isChecked());
        // This field repeats the pause for display and cannot be edited; the pause is entered in
        // the kPause field.
        QVERIFY(!dlg.Edit(F::kPauseShown)->isEnabled());
        // Every field shows its whole text: in the column of long labels the form once squeezed
        // the ROC increment's field until "0.05" read ").05".
        dlg.show();
        // Field widths are settled by the layout when the window is shown, so measuring before
        // this point would not test what the user sees.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        for (const auto& s : shown) {
            QLineEdit* edit = dlg.Edit(s.id);
            const QFontMetrics metrics(edit->font());
            // The field must be wider than its text by two average characters, so one that fits
            // the bare text exactly still fails.
            QVERIFY2(edit->width() >= metrics.horizontalAdvance(edit->text()) + metrics.averageCharWidth() * 2,
                     s.text);
        }
        // The three frames, and the planned sweep beside them.
        QStringList frames;
        for (QGroupBox* box : dlg.findChildren<QGroupBox*>()) frames << box->title();
        // findChildren follows the widget tree, so sorting keeps the comparison independent of the
        // order in which the frames were created.
        frames.sort();
        QCOMPARE(frames, QStringList({"Mirror", "Planned Sweep", "Test Platform", "Test Procedure"}));
    }

    void refusedFieldKeepsTheDialogOpenWithFocus_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // This row and the next go one past the upper limit, 101 against 100 and 41 against 40, so
        // a bound that is off by one shows up.
        QTest::newRow("101 ROC steps") << F::kRocSteps << "101"
                                       << "Please enter an integer between 2 and 100.";
        QTest::newRow("41 zones") << F::kZones << "41"
                                  << "Please enter an integer between 2 and 40.";
        // The last character is the letter o, not a zero, so the text as a whole must be refused
        // rather than read as 15.
        QTest::newRow("diameter not a number") << F::kDiameter << "15o"
                                               << "Please enter a number.";
        // 2.5 is a valid number but not a whole one, so the message asks for an integer and gives
        // no range.
        QTest::newRow("pause not an integer") << F::kPause << "2.5" << "Please enter an integer.";
    }

    void refusedFieldKeepsTheDialogOpenWithFocus() {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, message);
        CQtDocHost host;
        CLumetryDoc doc(host);
        // Taken before the dialog opens, to compare with after the refusal.
        const int zones = doc.m_nZones, steps = doc.m_nRocSteps, pause = doc.m_nPause;
        const double radius = doc.m_dMirrorRadius;
        QStringList messages;
        bool stillOpen = false;
        bool focused = false;
        WhenOpen<CParametersDlg>([&](CParametersDlg& dlg) {
            dlg.m_onError = [&](const QString& m) { messages << m; };
            // A valid change before the refused field must not be stored either.
            dlg.Edit(F::kObstruction)->setText("30");
            dlg.Edit(id)->setText(text);
            QApplication::setActiveWindow(&dlg);
            dlg.accept();
            // Visibility, result and focus are read before reject() below, which closes the dialog
            // and would change them.
            stillOpen = dlg.isVisible() && dlg.result() != QDialog::Accepted;
            focused = dlg.focusWidget() == dlg.Edit(id);
            // The dialog is still open after the refusal, so it has to be closed here for
            // OnChangeParameters to return.
            dlg.reject();
        });
        doc.OnChangeParameters();
        // Comparing the whole list also proves that a single refusal is reported once.
        QCOMPARE(messages, QStringList{message});
        QVERIFY(stillOpen);
        QVERIFY(focused);
        QCOMPARE(doc.m_nZones, zones);
        QCOMPARE(doc.m_nRocSteps, steps);
        QCOMPARE(doc.m_nPause, pause);
        QCOMPARE(doc.m_dMirrorRadius, radius);
        // The field holds a diameter and the document a radius: the 30 typed above would have been
        // stored as 15, while the untouched 20 stays 10.
        QCOMPARE(doc.m_dObstructionRadius, 10.0);
    }

    void okStoresTheFieldsAndReopensAsTyped() {
        CQtDocHost host;
        CLumetryDoc doc(host);
        WhenOpen<CParametersDlg>([&](CParametersDlg& dlg) {
            dlg.m_onError = [](const QString& m) { QFAIL(qPrintable(m)); };
            // The field receives a backslash and an n as two characters. Storing turns them into
            // one newline, and reopening the dialog must turn that back into the two characters.
            dlg.Edit(F::kRocPlusCmd)->setText("mgw %d\\n");
            dlg.Edit(F::kRocStepsPerMm)->setText("12800");
            dlg.Edit(F::kZones)->setText("12");
            dlg.Edit(F::kRocSteps)->setText("30");
            dlg.Edit(F::kPause)->setText("5");
            dlg.Check()->setChecked(false);
            dlg.accept();
        });
        doc.OnChangeParameters();
        QCOMPARE(doc.m_pStage->m_strRocPlusCmd, std::string("mgw %d\n"));
        // The dialog takes steps per mm but the stage keeps the inverse, so 12800 becomes
        // 0.000078125 mm per step.
        QCOMPARE(doc.m_pStage->m_dRocMmPerStep, 1.0 / 12800);
        QCOMPARE(doc.m_nZones, 12);
        QCOMPARE(doc.m_nRocSteps, 30);
        QCOMPARE(doc.m_nPause, 5);
        QVERIFY(!doc.m_bMovingSource);

        QString reopened, shownPause;
        // Each WhenOpen serves one opening, so the second visit needs its own. It only reads the
        // fields and then cancels, which must leave the 12 zones in place.
        WhenOpen<CParametersDlg>([&](CParametersDlg& dlg) {
            reopened = dlg.Edit(F::kRocPlusCmd)->text();
            shownPause = dlg.Edit(F::kPauseShown)->text();
            dlg.reject();
        });
        doc.OnChangeParameters();
        QCOMPARE(reopened, QString("mgw %d\\n"));
        QCOMPARE(shownPause, QString("5"));
        QCOMPARE(doc.m_nZones, 12);
    }

    void rocInput() {
        CRocInputDlg dlg(2399.5);
        QCOMPARE(dlg.windowTitle(), QString("ROC Input"));
        QCOMPARE(dlg.Edit()->text(), QString("2399.5"));
        QStringList messages;
        dlg.m_onError = [&](const QString& m) { messages << m; };
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        // Ends in two letters O, not zeros. After the refusal Value() is still empty, and the same
        // dialog accepts a corrected text.
        dlg.Edit()->setText("24OO");
        dlg.accept();
        QCOMPARE(messages, QStringList{"Please enter a number."});
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.Value());
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.Edit()));
        // Blanks around the number are ignored, so this reads as 2401.25.
        dlg.Edit()->setText(" 2401.25 ");
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(*dlg.Value(), 2401.25);
    }

    void rocInputThroughTheHost() {
        CQtDocHost host;
        CLumetryDoc doc(host);
        doc.m_pStage->m_dRocPos = 12.5;
        WhenOpen<CRocInputDlg>([](CRocInputDlg& dlg) { dlg.reject(); });
        doc.OnRocAdjust();
        QCOMPARE(doc.m_pStage->m_dRocPos, 12.5);
        // The test sets the position alone, so a cancelled dialog must still leave the reference
        // equal to it.
        QCOMPARE(doc.m_dRocReference, 12.5);
        WhenOpen<CRocInputDlg>([](CRocInputDlg& dlg) {
            dlg.Edit()->setText("2400");
            dlg.accept();
        });
        doc.OnRocAdjust();
        QCOMPARE(doc.m_pStage->m_dRocPos, 2400.0);
        QCOMPARE(doc.m_dRocReference, 2400.0);
    }

    void portDialog() {
        const std::vector<std::string> ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
        {
            CComPortDlg dlg(ports);
            QCOMPARE(dlg.windowTitle(), QString("Com Port for Zonalyze"));
            // NONE comes before the two ports, so a port's place in the combo box is its place in
            // the vector plus one.
            QCOMPARE(dlg.Combo()->count(), 3);
            QCOMPARE(dlg.Combo()->itemText(0), QString("NONE"));
            QCOMPARE(dlg.Combo()->itemText(2), QString("/dev/ttyUSB0"));
            QCOMPARE(dlg.Combo()->currentIndex(), 0);
            QVERIFY(dlg.Combo()->isEditable());
            dlg.accept();
            // NONE gives an empty path and number 0, the same outcome as cancelling.
            QCOMPARE(dlg.PortPath(), std::string());
            QCOMPARE(dlg.m_nComPort, 0);
        }
        {
            CComPortDlg dlg(ports);
            dlg.Combo()->setCurrentIndex(2);
            dlg.accept();
            QCOMPARE(dlg.PortPath(), std::string("/dev/ttyUSB0"));
            QCOMPARE(dlg.m_nComPort, 2);
        }
        {
            // Chosen, then cancelled: no port.
            CComPortDlg dlg(ports);
            dlg.Combo()->setCurrentIndex(1);
            dlg.reject();
            QCOMPARE(dlg.PortPath(), std::string());
            QCOMPARE(dlg.m_nComPort, 0);
        }
        {
            // A typed path, and a preselected one (the virtual stand's pty).
            CComPortDlg dlg(ports, "/dev/pts/7");
            // The preselected path is not among the listed ports, yet it must appear as the
            // current text; the editable combo box allows that.
            QCOMPARE(dlg.Combo()->currentText(), QString("/dev/pts/7"));
            dlg.Combo()->setEditText("/dev/serial/by-id/usb-stepper");
            dlg.accept();
            QCOMPARE(dlg.PortPath(), std::string("/dev/serial/by-id/usb-stepper"));
            QVERIFY(!dlg.Choice().bGrbl);
            QVERIFY(!dlg.Choice().rocFocuser);
        }
        {
            // A G-code board on the port, and the ROC axis on an INDI focuser.
            CComPortDlg dlg(ports);
            dlg.Combo()->setCurrentIndex(1);
            dlg.StandBox()->setCurrentIndex(1);
            QVERIFY(!dlg.FocuserEdit()->isEnabled());
            dlg.FocuserCheck()->setChecked(true);
            QVERIFY(dlg.FocuserEdit()->isEnabled());
            // The text is split as device@host:port, giving Moonlite, pi.local and 7625 in the
            // checks below.
            dlg.FocuserEdit()->setText("Moonlite@pi.local:7625");
            dlg.FocuserStepsBox()->setValue(1250);
            dlg.accept();
            QVERIFY(dlg.Choice().bGrbl);
            // rocFocuser is optional, and the lines below dereference it. QVERIFY leaves the test
            // on failure, so this check must come first.
            QVERIFY(dlg.Choice().rocFocuser);
            QCOMPARE(dlg.Choice().rocFocuser->strDevice, std::string("Moonlite"));
            QCOMPARE(dlg.Choice().rocFocuser->strHost, std::string("pi.local"));
            QCOMPARE(dlg.Choice().rocFocuser->nPort, 7625u);
            QCOMPARE(dlg.Choice().rocFocuser->dStepsPerMm, 1250.0);
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
