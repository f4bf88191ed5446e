/*
 * Shows the fields of a CParametersForm in framed columns and writes them back when the user
 * accepts. The constructor walks kFrames, asks the form for each field and records the line edits
 * in m_edits by field id, with the single check box kept apart in m_pCheck. That map serves the
 * plan box, the storing of the texts in accept() and the search for the control an error belongs
 * to. The form is held by reference and must outlive the dialog. In read-only mode the same
 * widgets are shown but nothing is written back.
 */
#include "ParametersDlg.h"

#include "SweepPlanBox.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "QtDocHost.h"
#include "doc/ParametersForm.h"
#include "view/NumberInput.h"

namespace {

// The frames and the order of their fields on screen (the exchange order differs).
struct SFrame {
    const char* title;
    // The list does not own its numbers. It is valid here because kFrames is static and
    // initialised with braces, which keeps the arrays behind the lists alive as long; assigning a
    // temporary list later would leave it dangling.
    std::initializer_list<int> ids;
};
const SFrame kFrames[] = {
    {"Mirror", {CParametersForm::kDiameter, CParametersForm::kObstruction}},
    {"Test Procedure",
     {CParametersForm::kRocIncrement, CParametersForm::kRocSteps, CParametersForm::kZones,
      CParametersForm::kMovingSource, CParametersForm::kPause, CParametersForm::kPauseShown}},
    {"Test Platform",
     {CParametersForm::kRocStepsPerMm, CParametersForm::kKnifeSteps, CParametersForm::kRocPlusCmd,
      CParametersForm::kRocMinusCmd, CParametersForm::kKnifePlusCmd,
      CParametersForm::kKnifeMinusCmd}},
};

}  // namespace

CParametersDlg::CParametersDlg(CParametersForm& form, QWidget* parent, bool readOnly)
    : QDialog(parent), m_form(form), m_bReadOnly(readOnly) {
    setWindowTitle(CParametersForm::kTitle);
    setModal(true);
    m_onError = [this](const QString& message) {
        QMessageBox::warning(this, kAppTitle, message);
    };

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    for (const SFrame& frame : kFrames) {
        auto* box = new QGroupBox(frame.title, this);
        auto* layout = new QFormLayout(box);
        for (int id : frame.ids) {
            const CParameterField* field = m_form.Field(id);
            // An id the form does not have gets no row and no entry in m_edits, so Edit() returns
            // null for it.
            if (!field) continue;
            if (field->kind == FieldKind::Check) {
                // There is one pointer for a check box, and accept() stores its state under
                // kMovingSource; a second Check field would need a member and a store of its own.
                m_pCheck = new QCheckBox(field->label, box);
                m_pCheck->setChecked(field->checked);
                m_pCheck->setEnabled(!readOnly);
                layout->addRow(m_pCheck);
                continue;
            }
            auto* edit = new QLineEdit(QString::fromStdString(field->text), box);
            auto* label = new QLabel(field->label, box);
            label->setBuddy(edit);
            // A read-only dialog leaves the edits enabled, so their text can still be selected and
            // copied. Commands are not watched as numbers, because they are free text.
            if (readOnly) {
                edit->setReadOnly(true);
            } else if (field->readOnly) {
                // Shows the pause, edits nothing, stores nothing.
                edit->setEnabled(false);
                label->setEnabled(false);
            } else if (field->kind != FieldKind::Command) {
                WatchNumberEdit(edit, field->kind == FieldKind::Integer);
            }
            // Wide enough for its number (or command) and for one of a few more digits: in a
            // column of long labels the form would otherwise squeeze the field to a sliver and
            // cut "0.05" to ").05".
            const QFontMetrics metrics(edit->font());
            edit->setMinimumWidth(std::max(metrics.horizontalAdvance(edit->text()),
                                           metrics.horizontalAdvance(QStringLiteral("00000.0000"))) +
                                  metrics.averageCharWidth() * 2);
            m_edits[id] = edit;
            layout->addRow(label, edit);
        }
        (frame.ids.size() > 3 ? right : left)->addWidget(box);
    }
    // Made after the loop, so the edits and the check box exist by the time the plan box asks for
    // them. Without a check box the source counts as moving.
    m_pPlan = new CSweepPlanBox(
        m_form, [this](int id) { return Edit(id); },
        [this] { return !m_pCheck || m_pCheck->isChecked(); }, this);
    // Looking at a test's parameters plans nothing.
    m_pPlan->setEnabled(!readOnly);
    left->addWidget(m_pPlan);
    left->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);

    // Close has the reject role, so it arrives through the rejected signal like Cancel.
    auto* buttons = new QDialogButtonBox(
        readOnly ? QDialogButtonBox::Close : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CParametersDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CParametersDlg::reject);

    auto* main = new QVBoxLayout(this);
    if (readOnly) {
        auto* note = new QLabel(
            "The parameters the test's results were taken with, to look at. To change them, "
            "choose File > Change Parameters again and discard the results.",
            this);
        note->setObjectName("readOnlyNote");
        note->setWordWrap(true);
        main->addWidget(note);
    }
    main->addLayout(columns);
    main->addWidget(buttons);
}

// Finds the widget for the id in a validation error; null when the field is not on screen.
QWidget* CParametersDlg::Control(int id) const {
    if (id == CParametersForm::kMovingSource) return m_pCheck;
    return Edit(id);
}

QLineEdit* CParametersDlg::Edit(int id) const {
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

void CParametersDlg::accept() {
    if (m_bReadOnly) {
        QDialog::reject();  // nothing to store
        return;
    }
    // A number typed with the locale's decimal sign goes to the form as the form reads it; a
    // text that is no number goes as typed, for the form to refuse with its message.
    for (const auto& [id, edit] : m_edits) {
        const CParameterField* field = m_form.Field(id);
        std::optional<std::string> number;
        // Commands skip the number conversion and are stored exactly as typed, even when they look
        // like a number.
        if (field && field->kind != FieldKind::Command)
            number = TypedNumberForForm(edit->text(), field->kind == FieldKind::Integer);
        m_form.SetText(id, number.value_or(edit->text().toStdString()));
    }
    if (m_pCheck) {
        if (CParameterField* field = m_form.Field(CParametersForm::kMovingSource))
            field->checked = m_pCheck->isChecked();
    }
    if (const auto error = m_form.Validate()) {
        if (m_onError) m_onError(QString::fromStdString(error->message));
        // On an error the dialog stays open with the offending text selected, ready to be typed
        // over. The check box only takes the focus, and an error without a control gives just the
        // message.
        if (QWidget* control = Control(error->controlId)) {
            control->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
        }
        return;
    }
    // Reached only after the form has validated; the base call is what closes the dialog as
    // accepted.
    QDialog::accept();
}
