// File > Couder Mask: a mask for the mirror drawn from its zones, each zone's windows left and
// right of the centre, printed 1:1 to PDF with a scale bar in mm to check that the printer did
// not scale it.
#pragma once

#include <string>

#include <QDialog>

#include "formats/CouderMask.h"
#include "formats/LengthUnit.h"
#include "view/OutputCheck.h"

class CNumberBox;
class QComboBox;
class QLabel;
class QPainter;
class QSpinBox;
class QWidget;

// Draws the mask with its centre at `centre`, `pxPerMm` device units to the millimetre: the card,
// the windows to cut out, the zones' edges, their radii (in the unit) and the scale bar.
void PaintCouderMask(QPainter& painter, const SCouderMask& mask, QPointF centre, double pxPerMm,
                     ELengthUnit unit);
// The mask on a page of its own at 1:1 (A4 when it fits, else A3, else a page its size). False
// with the reason; an old file is then kept whole.
bool WriteCouderMaskPdf(const SCouderMask& mask, ELengthUnit unit, const std::string& path, std::string* error);

class CCouderMaskDlg : public QDialog {
    Q_OBJECT
public:
    CCouderMaskDlg(double diameterMm, double obstructionMm, ELengthUnit unit, QWidget* parent = nullptr);

    SCouderMask Mask() const;
    ELengthUnit Unit() const { return m_eUnit; }
    QLabel* EdgesLabel() const { return m_pEdges; }
    // The PDF of the mask to `path`, unless the check refuses the name (the program's open test
    // data or mirror file); false with the reason, nothing written.
    bool SavePdf(const std::string& path, std::string* error) const;
    void SetOutputCheck(OutputCheck check) { m_outputCheck = std::move(check); }

private:
    void Update();
    void OnSavePdf();

    ELengthUnit m_eUnit;
    OutputCheck m_outputCheck;
    CNumberBox* m_pDiameter = nullptr;
    CNumberBox* m_pObstruction = nullptr;
    QSpinBox* m_pZones = nullptr;
    QComboBox* m_pRule = nullptr;
    QComboBox* m_pRadius = nullptr;
    CNumberBox* m_pBridge = nullptr;
    QWidget* m_pDrawing = nullptr;
    QLabel* m_pEdges = nullptr;
};
