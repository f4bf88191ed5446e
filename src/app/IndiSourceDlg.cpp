/*
 * Lets the user change the exposure and gain of the camera it is given, or pick another camera
 * from the list. Apply writes the values to the camera, creates it again and refreshes the notes.
 * Picking another camera only records its id and closes the dialog, leaving the switch to the
 * caller.
 */
#include "IndiSourceDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "CaptureDialogs.h"
#include "capture/V4l2Device.h"
#include "view/NumberInput.h"

CIndiSourceDlg::CIndiSourceDlg(CIndiCamera& camera, QWidget* parent)
    : QDialog(parent), m_camera(camera) {
    setWindowTitle("Video Source");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_pDevice = new QComboBox(this);
    m_pDevice->setObjectName("device");
    FillCameraList(m_pDevice, DefaultV4l2Device(), camera.Address().Text());
    form->addRow("Camera:", m_pDevice);
    m_pExposure = new CNumberSpinBox(this);
    m_pExposure->setRange(0.001, 3600);
    m_pExposure->setDecimals(3);
    m_pExposure->setSuffix(" s");
    m_pExposure->setValue(camera.Settings().dExposureSeconds);
    form->addRow("Exposure:", m_pExposure);
    m_pGain = new CNumberSpinBox(this);
    m_pGain->setRange(-1, 100000);
    // Shown at the minimum, -1, which stands for a gain that is not set.
    m_pGain->setSpecialValueText("as the driver has it");
    m_pGain->setValue(camera.Settings().gain.value_or(-1));
    form->addRow("Gain:", m_pGain);
    layout->addLayout(form);
    m_pNotes = new QLabel(this);
    m_pNotes->setObjectName("notes");
    m_pNotes->setWordWrap(true);
    layout->addWidget(m_pNotes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });
    // Close has the reject role, yet ends the dialog as accepted; values not applied are dropped.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
    connect(m_pDevice, &QComboBox::activated, this, [this](int index) {
        const std::string id = m_pDevice->itemData(index).toString().toStdString();
        // The signal also comes when the current entry is picked again, which must not count as a
        // change.
        if (id == m_camera.Address().Text()) return;
        m_strRequested = id;
        m_bChanged = true;
        accept();
    });
    ShowNotes();
    resize(480, 260);
}

void CIndiSourceDlg::ShowNotes() {
    std::string text;
    if (!m_camera.IsReady())
        text = (m_camera.Failure().empty() ? m_camera.LastError() : m_camera.Failure()) + "\n";
    for (const std::string& n : m_camera.Notes()) text += n + "\n";
    // Drops the last line break; pop_back on an empty string would be undefined.
    if (!text.empty()) text.pop_back();
    m_pNotes->setText(QString::fromStdString(text));
}

bool CIndiSourceDlg::Apply() {
    // Starts from the current settings so that those not shown here survive.
    SIndiCameraSettings s = m_camera.Settings();
    s.dExposureSeconds = m_pExposure->value();
    if (m_pGain->value() >= 0) s.gain = m_pGain->value();
    else s.gain.reset();
    m_camera.SetSettings(s);
    const bool ok = m_camera.Create();
    // Set even when Create fails, since the settings have already been replaced.
    m_bChanged = true;
    ShowNotes();
    return ok;
}
