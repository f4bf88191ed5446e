// "Com Port for Zonalyze": the serial port of the test stand, chosen before any window opens.
// "NONE" first; the stand then works by manual prompts only.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "StandChoice.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

class CComPortDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNone = "NONE";

    // ports: device paths offered after "NONE"; preselect: one of them (or any path) to show
    // selected on opening, empty for "NONE".
    explicit CComPortDlg(const std::vector<std::string>& ports,
                         const std::string& preselect = {}, QWidget* parent = nullptr);

    QComboBox* Combo() const { return m_pCombo; }
    // What is on the port: the stepper controller (index 0) or a GRBL board (1).
    QComboBox* StandBox() const { return m_pStand; }
    // The ROC axis on an INDI focuser instead, its device@host:port and steps per mm.
    QCheckBox* FocuserCheck() const { return m_pFocuser; }
    QLineEdit* FocuserEdit() const { return m_pFocuserAddress; }
    QDoubleSpinBox* FocuserStepsBox() const { return m_pFocuserSteps; }
    // The choice on OK (the stepper controller alone otherwise).
    const SStandChoice& Choice() const { return m_choice; }
    // The path to open: empty for "NONE", a blank entry, or when the dialog was cancelled.
    std::string PortPath() const;

    int m_nComPort = 0;  // the selected entry on OK; 0 ("NONE") otherwise

public slots:
    void accept() override;

private:
    QComboBox* m_pCombo = nullptr;
    QComboBox* m_pStand = nullptr;
    QCheckBox* m_pFocuser = nullptr;
    QLineEdit* m_pFocuserAddress = nullptr;
    QDoubleSpinBox* m_pFocuserSteps = nullptr;
    std::string m_strPort;
    SStandChoice m_choice;
};
