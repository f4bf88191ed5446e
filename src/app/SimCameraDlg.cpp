/*
 * Builds the camera dialog for one page, picture size or exposure and noise, from the stand's
 * present configuration, and hands the edited one back. Chosen starts from that configuration and
 * replaces what the page's fields cover; Apply compares the two and calls Reconfigure only when
 * they differ. OK goes through accept, which closes the dialog when Apply succeeds and otherwise
 * shows the reason in the status label.
 */
#include "SimCameraDlg.h"

#include <cmath>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "SimulatedStand.h"
#include "view/NumberInput.h"

namespace {

constexpr auto SizeKey = CSimulatedStand::SizeKey;

}  // namespace

CSimCameraDlg::CSimCameraDlg(CSimulatedStand& stand, EPage page, QWidget* parent)
    : QDialog(parent), m_stand(stand), m_page(page) {
    const RenderConfig& c = stand.Config();
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Only the chosen page's fields are made; those of the other page stay null, and Chosen tells
    // by the null pointers which ones to read.
    if (page == EPage::Format) {
        setWindowTitle("Virtual Camera Format");
        m_pSize = new QComboBox(this);
        m_pSize->setObjectName("pictureSize");
        for (const auto& [w, h] : CSimulatedStand::kCommonSizes)
            m_pSize->addItem(QString("%1 x %2").arg(w).arg(h), SizeKey(w, h));
        int at = m_pSize->findData(SizeKey(c.nWidth, c.nHeight));
        // A size outside the common list gets an entry of its own, so the box shows the size in
        // use and OK without a new choice keeps it.
        if (at < 0) {
            m_pSize->addItem(QString("%1 x %2").arg(c.nWidth).arg(c.nHeight),
                             SizeKey(c.nWidth, c.nHeight));
            at = m_pSize->count() - 1;
        }
        m_pSize->setCurrentIndex(at);
        form->addRow("Picture size:", m_pSize);
        auto* note = new QLabel(
            "The mirror keeps its place in the picture, scaled with it. After a new size, "
            "Collect Samples and Find Mirror again.",
            this);
        note->setWordWrap(true);
        layout->addWidget(note);
    } else {
        setWindowTitle("Virtual Camera Source");
        m_pExposure = new CIntegerSpinBox(this);
        m_pExposure->setObjectName("exposure");
        m_pExposure->setRange(10, 255);
        m_pExposure->setValue(static_cast<int>(std::lround(c.dFullLevel)));
        m_pExposure->setToolTip("The grey level of the evenly lit mirror.");
        form->addRow("Exposure (level of the lit mirror):", m_pExposure);
        m_pReadNoise = new CNumberSpinBox(this);
        m_pReadNoise->setObjectName("readNoise");
        m_pReadNoise->setRange(0.0, 20.0);
        m_pReadNoise->setSingleStep(0.5);
        m_pReadNoise->setDecimals(1);
        m_pReadNoise->setValue(c.dReadNoise);
        form->addRow("Read noise (grey levels):", m_pReadNoise);
        m_pShot = new QCheckBox("Shot noise", this);
        m_pShot->setObjectName("shotNoise");
        m_pShot->setChecked(c.dElectronsPerLevel > 0);
        m_pElectrons = new CIntegerSpinBox(this);
        m_pElectrons->setObjectName("electrons");
        m_pElectrons->setRange(1, 10000);
        // Zero electrons per level stands for no shot noise, which the box's range from 1 cannot
        // hold, so 40 is put in, ready for when shot noise is ticked.
        m_pElectrons->setValue(c.dElectronsPerLevel > 0 ? static_cast<int>(std::lround(c.dElectronsPerLevel)) : 40);
        m_pElectrons->setSuffix(" e- per level");
        // The toggled signal comes only with a later change, so the first state is set here.
        m_pElectrons->setEnabled(m_pShot->isChecked());
        connect(m_pShot, &QCheckBox::toggled, m_pElectrons, &QWidget::setEnabled);
        form->addRow(m_pShot, m_pElectrons);
    }
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("status");
    m_pStatus->setWordWrap(true);
    layout->addWidget(m_pStatus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSimCameraDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSimCameraDlg::reject);
    layout->addWidget(buttons);
}

RenderConfig CSimCameraDlg::Chosen() const {
    RenderConfig c = m_stand.Config();
    if (m_pSize) {
        const int key = m_pSize->currentData().toInt();
        // The key holds the width times 65536 plus the height: 41943520 gives 640 and 480. The
        // height must stay below 65536 for this split to work.
        const int w = key / 65536, h = key % 65536;
        if (w != c.nWidth || h != c.nHeight) {
            // A new size places the mirror anew; exposure and noise stay.
            RenderConfig sized = CSimulatedStand::ConfigForSize(w, h);
            // ConfigForSize starts from a default configuration and scales the mirror's centre and
            // radius, so whatever should outlast a size change is copied one by one. A setting
            // added to RenderConfig falls back to its default here unless it is copied too.
            sized.mirror = c.mirror;
            sized.bMovingSource = c.bMovingSource;
            sized.dSlitWidth = c.dSlitWidth;
            sized.dFullLevel = c.dFullLevel;
            sized.dBackground = c.dBackground;
            sized.dReadNoise = c.dReadNoise;
            sized.dElectronsPerLevel = c.dElectronsPerLevel;
            sized.nSeed = c.nSeed;
            c = sized;
        }
    }
    if (m_pExposure) {
        c.dFullLevel = m_pExposure->value();
        c.dReadNoise = m_pReadNoise->value();
        c.dElectronsPerLevel = m_pShot->isChecked() ? m_pElectrons->value() : 0.0;
    }
    return c;
}

bool CSimCameraDlg::Apply(std::string* error) {
    const RenderConfig chosen = Chosen();
    const RenderConfig& now = m_stand.Config();
    // The comparison covers the five values the dialog can edit. When they match, the camera is
    // not rebuilt and Changed stays as it was.
    const bool same = chosen.nWidth == now.nWidth && chosen.nHeight == now.nHeight &&
                      chosen.dFullLevel == now.dFullLevel && chosen.dReadNoise == now.dReadNoise &&
                      chosen.dElectronsPerLevel == now.dElectronsPerLevel;
    if (same) return true;
    // Reconfigure checks the settings before it replaces the camera, so m_bChanged is set only
    // once the new camera is in place.
    if (!m_stand.Reconfigure(chosen, error)) return false;
    m_bChanged = true;
    return true;
}

void CSimCameraDlg::accept() {
    std::string error;
    if (!Apply(&error)) {
        m_pStatus->setText(QString::fromStdString(error));
        return;
    }
    QDialog::accept();
}
