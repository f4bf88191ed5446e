/*
 * Asks for the test stand's serial port, the kind of controller on it and an optional INDI focuser
 * for the ROC axis. The constructor builds the widgets and wires them up; nothing they hold counts
 * as a result until accept() reads them. accept() settles the stand choice first and the port
 * second, so a focuser entry it cannot use leaves the earlier results untouched. Callers read the
 * results after the dialog closes.
 */
#include "ComPortDlg.h"
#include "view/NumberInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CComPortDlg::CComPortDlg(const std::vector<std::string>& ports, const std::string& preselect,
                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Com Port for Zonalyze");
    setModal(true);
    m_pCombo = new QComboBox(this);
    // Editable: a port the scan does not find (a pty, a udev alias) can be typed.
    m_pCombo->setEditable(true);
    // Without this, pressing Enter in the edit field would add the typed text to the list and
    // shift what accept() reads from the item count.
    m_pCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pCombo->setMinimumContentsLength(24);
    m_pCombo->addItem(kNone);
    for (const std::string& port : ports) m_pCombo->addItem(QString::fromStdString(port));
    if (!preselect.empty()) {
        const QString wanted = QString::fromStdString(preselect);
        int index = m_pCombo->findText(wanted);
        // A preselected path the scan missed is appended so that it can still be shown: with two
        // scanned ports it lands at index 3, after "NONE" and both of them.
        if (index < 0) {
            m_pCombo->addItem(wanted);
            index = m_pCombo->count() - 1;
        }
        m_pCombo->setCurrentIndex(index);
    }

    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Serial port:", this);
    label->setBuddy(m_pCombo);
    row->addWidget(label);
    row->addWidget(m_pCombo, 1);
    m_pStand = new QComboBox(this);
    m_pStand->setObjectName("stand");
    m_pStand->addItem("Stepper controller (command lines, 38400 baud)");
    m_pStand->addItem("G-code board, GRBL 1.1 (X: ROC, Y: knife, 115200 baud)");
    m_pFocuser = new QCheckBox("ROC axis on an INDI focuser:", this);
    m_pFocuserAddress = new QLineEdit("Focuser Simulator@localhost:7624", this);
    m_pFocuserAddress->setMinimumWidth(260);
    m_pFocuserSteps = new CNumberSpinBox(this);
    m_pFocuserSteps->setRange(1, 1e7);
    m_pFocuserSteps->setDecimals(1);
    m_pFocuserSteps->setValue(1000);
    m_pFocuserSteps->setSuffix(" steps/mm");
    // The check box starts unchecked and toggled fires only on a change, so both fields must be
    // disabled by hand here.
    m_pFocuserAddress->setEnabled(false);
    m_pFocuserSteps->setEnabled(false);
    connect(m_pFocuser, &QCheckBox::toggled, m_pFocuserAddress, &QWidget::setEnabled);
    connect(m_pFocuser, &QCheckBox::toggled, m_pFocuserSteps, &QWidget::setEnabled);
    auto* form = new QFormLayout;
    form->addRow("On the port:", m_pStand);
    auto* focuserRow = new QHBoxLayout;
    focuserRow->addWidget(m_pFocuserAddress, 1);
    focuserRow->addWidget(m_pFocuserSteps);
    form->addRow(m_pFocuser, focuserRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CComPortDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CComPortDlg::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addLayout(form);
    main->addWidget(buttons);
}

void CComPortDlg::accept() {
    SStandChoice choice;
    // Depends on the order in which the constructor adds the two stand entries.
    choice.bGrbl = m_pStand->currentIndex() == 1;
    if (m_pFocuser->isChecked()) {
        choice.rocFocuser = FocuserSettings(m_pFocuserAddress->text().trimmed().toStdString(),
                                            m_pFocuserSteps->value());
        if (!choice.rocFocuser) {
            QMessageBox::warning(this, windowTitle(),
                                 "Give the focuser as DEVICE, DEVICE@HOST or DEVICE@HOST:PORT.");
            // Returning before QDialog::accept() keeps the dialog open for a correction.
            return;
        }
    }
    m_choice = choice;
    const QString text = m_pCombo->currentText().trimmed();
    if (text.isEmpty() || text.compare(kNone, Qt::CaseInsensitive) == 0) {
        m_nComPort = 0;
        m_strPort.clear();
    } else {
        const int index = m_pCombo->findText(text);
        // A typed path that is not in the list gets the item count, one past the last index: 3 for
        // "NONE" and two ports. It therefore never collides with a listed port or with 0 for
        // "NONE".
        m_nComPort = index < 0 ? m_pCombo->count() : index;
        m_strPort = text.toStdString();
    }
    QDialog::accept();
}

std::string CComPortDlg::PortPath() const {
    return m_strPort;
}
