#include "ComPortDlg.h"

#include <QComboBox>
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
    m_pCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pCombo->setMinimumContentsLength(24);
    m_pCombo->addItem(kNone);
    for (const std::string& port : ports) m_pCombo->addItem(QString::fromStdString(port));
    if (!preselect.empty()) {
        const QString wanted = QString::fromStdString(preselect);
        int index = m_pCombo->findText(wanted);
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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CComPortDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CComPortDlg::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addWidget(buttons);
}

void CComPortDlg::accept() {
    const QString text = m_pCombo->currentText().trimmed();
    if (text.isEmpty() || text.compare(kNone, Qt::CaseInsensitive) == 0) {
        m_nComPort = 0;
        m_strPort.clear();
    } else {
        const int index = m_pCombo->findText(text);
        m_nComPort = index < 0 ? m_pCombo->count() : index;
        m_strPort = text.toStdString();
    }
    QDialog::accept();
}

std::string CComPortDlg::PortPath() const {
    return m_strPort;
}
