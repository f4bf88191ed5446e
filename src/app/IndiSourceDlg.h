// "Source..." for a camera behind an INDI server: the list of every camera, the exposure and
// gain asked of the driver, and how its counts become the levels the test measures.
#pragma once

#include <string>

#include <QDialog>

#include "capture/IndiCamera.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;

class CIndiSourceDlg : public QDialog {
    Q_OBJECT
public:
    CIndiSourceDlg(CIndiCamera& camera, QWidget* parent = nullptr);

    bool Changed() const { return m_bChanged; }
    // Another camera chosen in the list: set up in place of this one once the dialog closed.
    const std::string& RequestedSource() const { return m_strRequested; }
    // Sets the camera up again with the exposure and gain shown; false with the reason shown.
    bool Apply();

    QComboBox* DeviceBox() const { return m_pDevice; }
    QDoubleSpinBox* ExposureBox() const { return m_pExposure; }
    QDoubleSpinBox* GainBox() const { return m_pGain; }
    QLabel* NotesLabel() const { return m_pNotes; }

private:
    void ShowNotes();

    CIndiCamera& m_camera;
    QComboBox* m_pDevice = nullptr;
    QDoubleSpinBox* m_pExposure = nullptr;
    QDoubleSpinBox* m_pGain = nullptr;
    QLabel* m_pNotes = nullptr;
    bool m_bChanged = false;
    std::string m_strRequested;
};
