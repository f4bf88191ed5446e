// The camera's Format and Source dialogs: our own, built from what the V4L2 device reports, so
// every camera gets the same dialogs. One mapping turns a control's type into its widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "capture/CaptureWnd.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// Both return true when something changed (a format applied, a device switched, a control set).
bool ShowCaptureFormatDialog(CCaptureWnd& capture, QWidget* parent);
bool ShowCaptureSourceDialog(CCaptureWnd& capture, QWidget* parent);

// "Format...": the camera's pixel formats, the frame sizes of the chosen one, and its frame
// rates where the camera lists them.
class CCaptureFormatDlg : public QDialog {
    Q_OBJECT
public:
    CCaptureFormatDlg(CCaptureWnd& capture, QWidget* parent = nullptr);

    // Applies the chosen size and rate; false with the camera's reason (the old format then
    // stays).
    bool Apply(std::string* error);
    bool Changed() const { return m_bChanged; }

    QComboBox* FormatBox() const { return m_pFormat; }
    QComboBox* SizeBox() const { return m_pSize; }
    QComboBox* RateBox() const { return m_pRate; }

    void accept() override;

private:
    void FillSizes();
    void FillRates();
    void ShowCurrent();
    std::optional<SFrameSizeOption> ChosenSize() const;
    std::optional<SFrameInterval> ChosenRate() const;

    CCaptureWnd& m_capture;
    std::vector<SPixelFormat> m_formats;
    QComboBox* m_pFormat = nullptr;
    QComboBox* m_pSize = nullptr;
    QComboBox* m_pRate = nullptr;
    QLabel* m_pCurrent = nullptr;
    bool m_bChanged = false;
};

// "Source...": which camera, the fixed exposure a brightness measurement needs, and every
// control the camera offers, grouped by its class.
class CCaptureSourceDlg : public QDialog {
    Q_OBJECT
public:
    CCaptureSourceDlg(CCaptureWnd& capture, QWidget* parent = nullptr);

    bool Changed() const { return m_bChanged; }
    // A camera of another kind (INDI, the virtual one) chosen in the list: the program sets it
    // up in place of this one once the dialog has closed. Empty when none was chosen.
    const std::string& RequestedSource() const { return m_strRequested; }
    // Re-reads every control's value and flags (one control can switch others on or off).
    void RefreshControls();
    // Switches the camera; false leaves the old one (the reason in the status line).
    bool SelectDevice(const std::string& path);
    // Manual exposure, automatic gain and white balance off.
    void OnFixExposure();

    QComboBox* DeviceBox() const { return m_pDevice; }
    QPushButton* FixExposureButton() const { return m_pFix; }
    QLabel* StatusLabel() const { return m_pStatus; }
    // The editor of a control (slider, check box, combo box or button); null if not shown.
    QWidget* ControlWidget(uint32_t id) const;

private:
    struct SControlRow {
        uint32_t nId = 0;
        uint32_t nType = 0;
        QLabel* pLabel = nullptr;
        QWidget* pEditor = nullptr;  // the one that ControlWidget returns
        QSlider* pSlider = nullptr;
        QSpinBox* pSpin = nullptr;
        QCheckBox* pCheck = nullptr;
        QComboBox* pCombo = nullptr;
    };

    void FillDevices();
    void BuildControls();
    QWidget* MakeEditor(const SCameraControl& c, SControlRow& row);
    void ShowControl(const SCameraControl& c, SControlRow& row);
    void SetControl(uint32_t id, int32_t value);
    void ShowExposureState();

    CCaptureWnd& m_capture;
    QComboBox* m_pDevice = nullptr;
    QGroupBox* m_pFixedBox = nullptr;
    QLabel* m_pFixState = nullptr;
    QPushButton* m_pFix = nullptr;
    QWidget* m_pControlsHost = nullptr;
    QVBoxLayout* m_pControlsLayout = nullptr;
    QLabel* m_pStatus = nullptr;
    std::vector<SControlRow> m_rows;
    bool m_bChanged = false;
    bool m_bRefreshing = false;
    std::string m_strRequested;
};

// Every camera the program can take, for the Source dialogs' list: the V4L2 devices, the
// cameras of an INDI server on this machine (localhost:7624), the virtual camera; the current
// one selected (added when the list lacks it).
void FillCameraList(QComboBox* box, CV4l2Device& device, const std::string& current);
