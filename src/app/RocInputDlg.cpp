/*
 * Asks for one number and closes with OK only when the form accepts it. The constructor fills the
 * field and wires the buttons; accept hands the text to a CRocInputForm and either reports its
 * error and stays open, or keeps the value and closes. After Cancel m_value stays empty.
 */
#include "RocInputDlg.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "QtDocHost.h"
#include "doc/ParametersForm.h"
#include "view/NumberInput.h"

CRocInputDlg::CRocInputDlg(double roc, QWidget* parent) : QDialog(parent) {
    setWindowTitle(CRocInputForm::kTitle);
    setModal(true);
    // A replaceable function, so that a caller can take the message without a modal box; accept
    // also allows it to be empty.
    m_onError = [this](const QString& message) {
        QMessageBox::warning(this, kAppTitle, message);
    };
    // The position with the digits it has: a sum of whole microsteps carries binary noise in
    // its last digits that the stand never had.
    m_pEdit = new QLineEdit(ShowNumber(roc), this);
    m_pEdit->selectAll();
    WatchNumberEdit(m_pEdit);
    auto* fields = new QFormLayout;
    fields->addRow(new QLabel(CRocInputForm::kLabel, this), m_pEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRocInputDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRocInputDlg::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addWidget(buttons);
}

void CRocInputDlg::accept() {
    CRocInputForm form;
    // Text for which TypedNumberForForm gives no value goes to the form as typed, so that Validate
    // decides on it and words the error.
    form.m_strText =
        TypedNumberForForm(m_pEdit->text()).value_or(m_pEdit->text().toStdString());
    if (const auto error = form.Validate()) {
        if (m_onError) m_onError(QString::fromStdString(*error));
        m_pEdit->setFocus(Qt::OtherFocusReason);
        m_pEdit->selectAll();
        return;
    }
    m_value = form.Value();
    QDialog::accept();
}
