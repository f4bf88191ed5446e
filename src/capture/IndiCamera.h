// A camera behind an INDI server as the program's frame source: exposures taken one after the
// other, each image BLOB (FITS) decoded and scaled to the 8-bit frame DIB the imaging core
// measures. An astronomy camera (or a DSLR, or a webcam through indi_v4l2_ccd) reaches the
// program this way.
#pragma once

#include <array>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FitsFrame.h"
#include "FrameSource.h"
#include "IndiClient.h"
#include "LevelScaling.h"
#include "sim/GreyDib.h"

// "indi:CCD Simulator@localhost:7624" -> device, host, port. The host and port may be left
// out ("indi:CCD Simulator", "indi:Cam@host"). Nothing for a text that is no such name.
struct SIndiAddress {
    std::string strDevice;
    std::string strHost = "localhost";
    unsigned nPort = CIndiClient::kDefaultPort;
    std::string Text() const;  // the "indi:..." form
};
std::optional<SIndiAddress> ParseIndiAddress(const std::string& text);

// What the camera is asked to do; unset entries are left as the driver has them.
struct SIndiCameraSettings {
    double dExposureSeconds = 0.1;
    std::optional<double> gain;
    std::optional<int> binning;
    // Region of interest on the sensor: x, y, width, height (unbinned pixels).
    std::optional<std::array<int, 4>> roi;
    // How often the driver looks at the camera (its POLLING_PERIOD); unset: as it is. The
    // simulator finishes an exposure only at its next look, a second by default.
    std::optional<int> pollingMs;
    // The counts shown as 0..255; unset: the camera's full range (CCD_INFO's bits a pixel).
    std::optional<SLevelWindow> window;
};

class CIndiCamera : public CFrameSource {
public:
    CIndiCamera(SIndiAddress address, SIndiCameraSettings settings = SIndiCameraSettings());
    ~CIndiCamera() override;

    // Connects the server and the device, applies the settings and starts the first exposure.
    // False with LastError(); what the driver does not offer is listed in Notes().
    bool Create(int timeoutMs = 10000);
    void Destroy();

    // Connected and not failed.
    bool IsReady() const override;
    // The newest frame not yet handed out, as an 8-bit DIB; null while the next exposure is
    // still under way or after a failure (an exposure must never be measured twice as if it
    // were two).
    const BITMAPINFOHEADER* GetFrame() override;
    CSize GetFrameSize() const override;
    std::string Failure() const override;

    const SIndiAddress& Address() const { return m_address; }
    const SIndiCameraSettings& Settings() const { return m_settings; }
    // Takes effect at the next Create.
    void SetSettings(const SIndiCameraSettings& settings) { m_settings = settings; }
    const std::string& LastError() const { return m_strError; }
    // What could not be set ("the driver offers no gain"), and how counts become levels.
    const std::vector<std::string>& Notes() const { return m_notes; }
    const SLevelWindow& Window() const { return m_window; }
    // The last raw frame as the camera sent it (bits, planes), for the status and the tests.
    std::optional<SRawFrame> LastRawFrame() const;
    int FramesReceived() const;
    int FramesHandedOut() const { return m_nHandedOut; }
    // Waits until a frame not yet handed out is in, or the camera failed; true for a frame.
    bool WaitForFrame(int timeoutMs);

    // The devices with a camera behind the server (CCD_INTERFACE), within waitMs.
    static std::vector<std::string> ListCameras(const std::string& host, unsigned port,
                                                int waitMs, std::string* error);

private:
    bool Fail(const std::string& why);
    void OnBlob(const void* data, size_t size, const std::string& format);
    bool StartExposure(std::string* error);

    SIndiAddress m_address;
    SIndiCameraSettings m_settings;
    std::unique_ptr<CIndiClient> m_client;
    std::string m_strError;
    std::vector<std::string> m_notes;
    SLevelWindow m_window;
    bool m_bCreated = false;

    mutable std::mutex m_mutex;  // what the client's thread hands over
    std::condition_variable m_arrived;
    std::optional<SRawFrame> m_raw;
    bool m_bFresh = false;
    std::string m_strFailure;
    int m_nReceived = 0;

    CGreyDib m_dib;
    int m_nHandedOut = 0;
    CSize m_size{};
};
