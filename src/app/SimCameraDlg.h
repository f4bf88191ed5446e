// The virtual stand's camera dialogs: "Format..." picks the picture size, "Source..." the
// exposure (the level of the lit mirror) and the camera's noise.
#pragma once

#include <string>

#include <QDialog>

#include "sim/ShadowgramRenderer.h"

class CSimulatedStand;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class CSimCameraDlg : public QDialog {
    Q_OBJECT
public:
    enum class EPage { Format, Source };

    CSimCameraDlg(CSimulatedStand& stand, EPage page, QWidget* parent = nullptr);

    // The settings the dialog shows, applied to the stand; false with the reason (the camera
    // then keeps its settings). Nothing changes when nothing was changed.
    bool Apply(std::string* error);
    bool Changed() const { return m_bChanged; }
    // The settings as the dialog's fields give them.
    RenderConfig Chosen() const;

    QComboBox* SizeBox() const { return m_pSize; }
    QSpinBox* ExposureBox() const { return m_pExposure; }
    QDoubleSpinBox* ReadNoiseBox() const { return m_pReadNoise; }
    QCheckBox* ShotNoiseBox() const { return m_pShot; }
    QSpinBox* ElectronsBox() const { return m_pElectrons; }

    void accept() override;

private:
    CSimulatedStand& m_stand;
    EPage m_page;
    QComboBox* m_pSize = nullptr;
    QSpinBox* m_pExposure = nullptr;
    QDoubleSpinBox* m_pReadNoise = nullptr;
    QCheckBox* m_pShot = nullptr;
    QSpinBox* m_pElectrons = nullptr;
    QLabel* m_pStatus = nullptr;
    bool m_bChanged = false;
};
