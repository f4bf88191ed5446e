// The planned sweep in the parameters dialog: the radius of curvature expected, the target
// conic, the slit and the refinement's budget; "Plan the Sweep" writes the plan's step count
// and increment into the dialog's fields and says what it covers and how long it takes.
#pragma once

#include <functional>

#include <QGroupBox>

#include "doc/ParametersForm.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class CSweepPlanBox : public QGroupBox {
    Q_OBJECT
public:
    // The fields it reads (diameter, obstruction, zones, tester) and writes (steps,
    // increment) are the dialog's: `field(id)` gives each edit, `moving` the tester.
    CSweepPlanBox(CParametersForm& form, std::function<QLineEdit*(int)> field,
                  std::function<bool()> moving, QWidget* parent = nullptr);

    QDoubleSpinBox* RocBox() const { return m_pRoc; }
    QDoubleSpinBox* ConicBox() const { return m_pConic; }
    QDoubleSpinBox* SlitBox() const { return m_pSlit; }
    QSpinBox* RefineBox() const { return m_pRefine; }
    QLabel* Summary() const { return m_pSummary; }
    // Plans from the dialog's current texts; false (and the reason shown) when it cannot.
    bool Plan();

private:
    CParametersForm& m_form;
    std::function<QLineEdit*(int)> m_field;
    std::function<bool()> m_moving;
    QDoubleSpinBox* m_pRoc = nullptr;
    QDoubleSpinBox* m_pConic = nullptr;
    QDoubleSpinBox* m_pSlit = nullptr;
    QSpinBox* m_pRefine = nullptr;
    QLabel* m_pSummary = nullptr;
};
