// What a V4L2 camera offers and how it is set: pixel formats, frame sizes and rates, controls
// grouped by class, and the device nodes that can capture. Plain data for the Format and Source
// dialogs; nothing here owns the descriptor it works on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "V4l2Device.h"

struct SPixelFormat {
    uint32_t nFourcc = 0;
    std::string strDescription;
    bool bCompressed = false;
    bool bEmulated = false;  // made by libv4l2's conversion, not by the camera itself
};

struct SFrameSizeOption {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
};

// The sizes a pixel format offers: a list, or a range with steps (continuous = steps of 1).
struct SFrameSizes {
    std::vector<SFrameSizeOption> discrete;
    bool bStepwise = false;
    uint32_t nMinWidth = 0, nMaxWidth = 0, nStepWidth = 1;
    uint32_t nMinHeight = 0, nMaxHeight = 0, nStepHeight = 1;
    bool Offered() const { return bStepwise || !discrete.empty(); }
};

// A frame interval as the fraction of a second V4L2 gives it (1/30 = 30 frames a second).
struct SFrameInterval {
    uint32_t nNumerator = 0;
    uint32_t nDenominator = 0;
    bool operator==(const SFrameInterval&) const = default;
};

struct SFrameIntervals {
    std::vector<SFrameInterval> discrete;
    bool bStepwise = false;
    SFrameInterval min, max, step;
    bool Offered() const { return bStepwise || !discrete.empty(); }
};

struct SMenuEntry {
    uint32_t nIndex = 0;
    std::string strName;  // the name, or for an integer menu its value written out
};

struct SCameraControl {
    uint32_t nId = 0;
    uint32_t nType = 0;  // V4L2_CTRL_TYPE_*
    std::string strName;
    int32_t nMinimum = 0, nMaximum = 0, nStep = 1, nDefault = 0;
    uint32_t nFlags = 0;
    std::optional<int32_t> value;  // unset when the camera does not let it be read
    std::vector<SMenuEntry> menu;
    // Shown greyed: switched off by another control, read-only or held by another program.
    bool Disabled() const;
    // A type the dialog edits: integer, boolean, menu, integer menu, button.
    bool Editable() const;
};

struct SControlClass {
    uint32_t nClass = 0;  // V4L2_CTRL_CLASS_*
    std::string strName;
    std::vector<SCameraControl> controls;
};

struct SVideoDevice {
    std::string strPath;
    std::string strCard;  // the driver's name for the camera
};

class CV4l2Camera {
public:
    CV4l2Camera(CV4l2Device& device, int fd) : m_device(device), m_fd(fd) {}

    std::vector<SPixelFormat> EnumFormats() const;
    SFrameSizes EnumFrameSizes(uint32_t fourcc) const;
    SFrameIntervals EnumFrameIntervals(uint32_t fourcc, uint32_t width, uint32_t height) const;
    // The current frame interval; nothing when the camera does not say.
    std::optional<SFrameInterval> GetFrameInterval() const;
    bool SetFrameInterval(const SFrameInterval& interval, std::string* error) const;

    std::vector<SControlClass> EnumControls() const;
    // One control, freshly queried (its flags change when auto exposure is switched).
    std::optional<SCameraControl> QueryControl(uint32_t id) const;
    std::optional<int32_t> GetControl(uint32_t id) const;
    bool SetControl(uint32_t id, int32_t value, std::string* error) const;

    // Manual exposure, automatic gain, white balance and brightness off, and the exposure held
    // whatever the frame rate (exposure_auto_priority off): the brightness the test
    // holds in its band must change only by the knife. False when the camera has none of them;
    // *report lists what was set and what was refused.
    bool SetFixedExposure(std::string* report) const;
    // None of those automatics is on (also true when the camera has none of them).
    bool ExposureFixed() const;
    // The names of those automatics that are on now ("Auto Exposure", "Exposure, Dynamic
    // Framerate"): the controls the program could not lock, or that were switched back on.
    std::vector<std::string> AutomaticsOn() const;
    // The camera has at least one of those automatics.
    bool HasExposureAutomatics() const;

    // The device nodes that can capture video, with their card names.
    static std::vector<SVideoDevice> ListDevices(CV4l2Device& device);

private:
    int Ioctl(unsigned long request, void* arg) const;

    CV4l2Device& m_device;
    int m_fd;
};

// "YUYV" for V4L2_PIX_FMT_YUYV; unprintable bytes as '.'.
std::string FourccText(uint32_t fourcc);
