/*
 * Asks for a mirror's data, or for a test's orientation and note, in dialogs that live on the
 * stack for one call. Each function fills its fields from the caller's values, blocks in exec()
 * and returns the entries, or nothing unless the dialog was accepted. Only the new mirror's
 * entries pass a check before the dialog closes, so its OK button runs a handler where the other
 * dialog's goes straight to accept().
 */
#include "MirrorDialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "view/NumberInput.h"

namespace {

// The mirror's numbers, typed with a point or the desktop's decimal sign.
QDoubleSpinBox* Box(double lo, double hi, double value, int decimals, const char* suffix) {
    // The suffix is decoded as UTF-8 because the degree sign used below is not ASCII. The value
    // and the decimals change places between the two calls.
    return NewNumberBox(lo, hi, decimals, value, QString::fromUtf8(suffix));
}

}  // namespace

std::optional<SMirrorInfo> RunNewMirrorDialog(QWidget* parent, const SMirrorInfo& proposal) {
    QDialog dlg(parent);
    dlg.setWindowTitle("New Mirror");
    auto* form = new QFormLayout(&dlg);
    // The fields are created without a parent; the form's addRow gives them to the dialog, which
    // deletes them when it goes out of scope.
    auto* name = new QLineEdit(QString::fromStdString(proposal.strName));
    auto* diameter = Box(1, 10000, proposal.dDiameter, 1, " mm");
    auto* obstruction = Box(0, 10000, proposal.dObstruction, 1, " mm");
    auto* roc = Box(1, 1e6, proposal.dRoc, 1, " mm");
    auto* conic = Box(-100, 100, proposal.dTargetConic, 3, "");
    auto* tester = new QComboBox;
    tester->addItems({"Moving source", "Fixed source"});
    // Index 0 is the moving source; the order of the items above and the test in the OK handler
    // must agree with this.
    tester->setCurrentIndex(proposal.bMovingSource ? 0 : 1);
    auto* notes = new QPlainTextEdit(QString::fromStdString(proposal.strNotes));
    notes->setMaximumHeight(80);
    form->addRow("Name", name);
    form->addRow("Diameter", diameter);
    form->addRow("Obstruction", obstruction);
    form->addRow("Nominal ROC", roc);
    form->addRow("Target conic", conic);
    form->addRow("Tester", tester);
    form->addRow("Notes", notes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Starting from the proposal keeps whatever the form does not show. The handler can capture by
    // reference since exec() returns before these locals end.
    SMirrorInfo m = proposal;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        m.strName = name->text().toStdString();
        m.dDiameter = diameter->value();
        m.dObstruction = obstruction->value();
        m.dRoc = roc->value();
        m.dTargetConic = conic->value();
        m.bMovingSource = tester->currentIndex() == 0;
        m.strNotes = notes->toPlainText().toStdString();
        // A complaint leaves the dialog open with the entries intact. The refused numbers in m do
        // no harm: the next OK overwrites them, and cancelling returns nothing.
        if (auto bad = CheckMirrorInfo(m)) {
            QMessageBox::warning(&dlg, "New Mirror", QString::fromStdString("The mirror's numbers: " + *bad + "."));
            return;
        }
        dlg.accept();
    });
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return m;
}

std::optional<std::pair<double, std::string>> RunTestOrientationDialog(QWidget* parent, double last) {
    QDialog dlg(parent);
    dlg.setWindowTitle("Add Test to Mirror");
    auto* form = new QFormLayout(&dlg);
    auto* orientation = Box(-360, 360, last, 1, "\u00b0");
    orientation->setToolTip("Where the mirror's mark stood: degrees counterclockwise, as the tester sees the "
                            "mirror, from the right-hand end of the horizontal diameter.");
    auto* note = new QLineEdit;
    note->setPlaceholderText("10 min W strokes, 1/3 overhang");
    form->addRow("Mirror turned", orientation);
    form->addRow("Polishing before it", note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // The angle is returned as entered and not reduced to one turn, so -90 and 270 stay different
    // values. The placeholder is not text: a note left untouched comes back empty, not as the
    // example.
    return std::make_pair(orientation->value(), note->text().toStdString());
}
