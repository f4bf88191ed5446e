// "Com Port for Zonalyze": the serial port of the test stand, chosen before any window opens.
// "NONE" first; the stand then works by manual prompts only.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QComboBox;

class CComPortDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNone = "NONE";

    // ports: device paths offered after "NONE"; preselect: one of them (or any path) to show
    // selected on opening, empty for "NONE".
    explicit CComPortDlg(const std::vector<std::string>& ports,
                         const std::string& preselect = {}, QWidget* parent = nullptr);

    QComboBox* Combo() const { return m_pCombo; }
    // The path to open: empty for "NONE", a blank entry, or when the dialog was cancelled.
    std::string PortPath() const;

    int m_nComPort = 0;  // the selected entry on OK; 0 ("NONE") otherwise

public slots:
    void accept() override;

private:
    QComboBox* m_pCombo = nullptr;
    std::string m_strPort;
};
