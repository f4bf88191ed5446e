// Virtual Stand > Mirror...: the simulated mirror and stand of `zonalyze --simulate` set from
// the window: the mirror's diameter, radius of curvature, conic, zonal errors and
// astigmatism, its turn on the stand, the tester, the slit, the noise and the camera's picture size. These are the simulation's settings, not
// the test's parameters; the test's tester follows the stand's, its diameter can be set to match.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "sim/ShadowgramRenderer.h"

class CLumetryDoc;
class CNumberSpinBox;
class CSimulatedStand;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QVBoxLayout;

class CVirtualMirrorDlg : public QDialog {
    Q_OBJECT
public:
    CVirtualMirrorDlg(CSimulatedStand& stand, QWidget* parent = nullptr);

    // The settings the fields give, the camera's exposure and seed kept.
    RenderConfig Chosen() const;
    // Whether the test's diameter is to follow the mirror's.
    bool MatchTest() const;

    CNumberSpinBox* DiameterBox() const { return m_pDiameter; }
    CNumberSpinBox* RocBox() const { return m_pRoc; }
    CNumberSpinBox* ConicBox() const { return m_pConic; }
    CNumberSpinBox* AstigmatismBox() const { return m_pAstigmatism; }
    CNumberSpinBox* AstigmatismAxisBox() const { return m_pAstigmatismAxis; }
    CNumberSpinBox* RotationBox() const { return m_pRotation; }
    CNumberSpinBox* SlitBox() const { return m_pSlit; }
    CNumberSpinBox* ReadNoiseBox() const { return m_pReadNoise; }
    QCheckBox* ShotNoiseBox() const { return m_pShot; }
    QRadioButton* FixedSourceButton() const { return m_pFixed; }
    QComboBox* SizeBox() const { return m_pSize; }
    QCheckBox* MatchTestBox() const { return m_pMatch; }
    QLabel* StatusLabel() const { return m_pStatus; }
    // Adds a zonal error's row (radius mm, width mm, height nm), as the Add button does.
    void AddZone(const SZoneError& zone);
    int ZoneCount() const { return static_cast<int>(m_zones.size()); }
    void RemoveZone(int index);

public slots:
    void accept() override;  // refused settings keep the dialog open and say why

private:
    struct SZoneRow {
        QWidget* pRow;
        CNumberSpinBox* pRadius;
        CNumberSpinBox* pWidth;
        CNumberSpinBox* pHeight;
        CNumberSpinBox* pSpan;     // degrees of the circle; 0 all round
        CNumberSpinBox* pAzimuth;  // degrees from the mirror's mark
    };

    CSimulatedStand& m_stand;
    CNumberSpinBox* m_pDiameter = nullptr;
    CNumberSpinBox* m_pRoc = nullptr;
    CNumberSpinBox* m_pConic = nullptr;
    CNumberSpinBox* m_pAstigmatism = nullptr;
    CNumberSpinBox* m_pAstigmatismAxis = nullptr;
    CNumberSpinBox* m_pRotation = nullptr;
    QVBoxLayout* m_pZoneRows = nullptr;
    std::vector<SZoneRow> m_zones;
    QRadioButton* m_pMoving = nullptr;
    QRadioButton* m_pFixed = nullptr;
    CNumberSpinBox* m_pSlit = nullptr;
    CNumberSpinBox* m_pReadNoise = nullptr;
    QCheckBox* m_pShot = nullptr;
    QComboBox* m_pSize = nullptr;
    QCheckBox* m_pMatch = nullptr;
    QLabel* m_pStatus = nullptr;
};
