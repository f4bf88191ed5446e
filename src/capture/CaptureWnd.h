// The camera as a single-frame grabber over a V4L2 device: libv4l2 delivers every format as
// 24-bit BGR, the frames stream into mmap'd buffers, and GetFrame hands out the newest one as a
// frame DIB (a 40-byte header, then the rows bottom row first, each padded to 4 bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrameSource.h"
#include "V4l2Camera.h"
#include "V4l2Device.h"

// A size, and optionally a frame interval, asked of the camera.
struct SCaptureFormat {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    std::optional<SFrameInterval> interval;  // unset: leave the camera's rate alone
};

class CCaptureWnd : public CFrameSource {
public:
    static constexpr const char* kDefaultDevice = "/dev/video0";
    // A grab is asked for only when the frame in the block is older than this.
    static constexpr uint32_t kFrameAgeMs = 20;
    // The longest one wait for a frame blocks the caller (longer for a camera with a slow frame
    // rate, never more than kMaxWaitMs); a camera that timed out is only polled after that, so a
    // stalled one costs the ticks nothing.
    static constexpr int kSelectTimeoutMs = 400;
    static constexpr int kMaxWaitMs = 900;
    // Polls of a stalled camera that find nothing before its stream is restarted (some drivers
    // stop filling buffers after a USB hiccup without reporting an error).
    static constexpr int kPollsBeforeRestart = 10;
    // Bytes behind the pixel rows that carry nothing.
    static constexpr size_t kSpareBytes = 256;

    explicit CCaptureWnd(CV4l2Device& device = DefaultV4l2Device());
    ~CCaptureWnd() override;
    CCaptureWnd(const CCaptureWnd&) = delete;
    CCaptureWnd& operator=(const CCaptureWnd&) = delete;

    // The device node Create opens; takes effect at the next Create.
    void SetDevicePath(const std::string& path) { m_strDevice = path; }
    const std::string& DevicePath() const { return m_strDevice; }

    // Opens the device, negotiates 24-bit BGR and starts streaming. False (with LastError) when
    // another capture object is set up, this one already is, or the device is unusable; the
    // object then stays empty.
    virtual bool Create();
    // Stops streaming, releases the buffers and the frame block, closes the device.
    void OnDestroy();

    // The device is open (even when its format left no frame block).
    bool IsReady() const override { return m_fd >= 0; }
    // The newest frame, grabbed when the one in the block is older than kFrameAgeMs. Null
    // without a frame block, before the first frame of a format has arrived, and when a due
    // grab brought nothing (a stalled camera's old frame would be measured as if it were new).
    const BITMAPINFOHEADER* GetFrame() override;
    CSize GetFrameSize() const override;
    std::vector<std::string> AutomaticsOn() const override { return Camera().AutomaticsOn(); }

    // Renegotiates the format with streaming stopped and restarts it; the frame block is kept
    // while the image does not grow. Without a usable format there is no block afterwards.
    void UpdateFormat();
    // A new size (and rate) with streaming restarted. False with an error, the previous format
    // then restored as far as the camera allows.
    bool SetFormat(const SCaptureFormat& format, std::string* error);
    // Closes this device and opens another; on failure the previous one is opened again.
    bool SwitchDevice(const std::string& path, std::string* error);

    // The open camera's formats and controls (a camera on no descriptor answers nothing).
    CV4l2Camera Camera() const { return CV4l2Camera(m_device, m_fd); }
    CV4l2Device& Device() const { return m_device; }
    // The current frame interval, when the camera says.
    std::optional<SFrameInterval> FrameInterval() const { return Camera().GetFrameInterval(); }

    const std::string& LastError() const { return m_strError; }
    // The system's error number behind LastError(), 0 when none was involved.
    int LastErrno() const { return m_nErrno; }
    // Bytes allocated for the frame block (header, rows, spare); 0 without one.
    size_t FrameBlockBytes() const { return m_nBlockBytes; }
    // Consecutive waits that timed out; while non-zero the camera is only polled.
    int StalledWaits() const { return m_nTimeouts; }

    // The frame DIB; null while there is no format.
    BITMAPINFOHEADER* m_lpFrame = nullptr;
    // Clock ms at which the last frame was copied into the block.
    uint32_t m_dwLastFrameTime = 0;
    // Bytes of the format block at the start of m_lpFrame (the 40-byte header); 0 without one.
    uint32_t m_dwFormatSize = 0;

    // The capture object that Create completed; at most one in the process.
    static CCaptureWnd* s_pActive;

private:
    struct SBuffer {
        void* pStart = nullptr;
        size_t nLength = 0;
    };

    bool Fail(const std::string& what);
    bool FailErrno(const std::string& what, int err);
    // Negotiates BGR24 and, when it is usable, sizes the frame block for it.
    bool Negotiate();
    bool StartStreaming();
    void StopStreaming();
    void ReleaseBlock();
    // The device stopped answering: everything released, not ready.
    void LoseDevice(int err);
    // Dequeues one filled buffer, copies it into the block when asked and it is whole, and
    // queues it again.
    enum class ETake { None, Frame, Unusable, Lost };
    ETake TakeBuffer(bool copy);
    // True when a frame arrived.
    bool Grab();
    void CopyFrame(const uint8_t* pBits);

    CV4l2Device& m_device;
    std::string m_strDevice = kDefaultDevice;
    std::string m_strError;
    int m_nErrno = 0;  // behind m_strError, when a call failed
    int m_fd = -1;
    bool m_bStreaming = false;
    std::vector<SBuffer> m_buffers;
    // The block: 4-byte aligned storage behind m_lpFrame.
    std::unique_ptr<uint32_t[]> m_block;
    size_t m_nBlockBytes = 0;
    // The device's row layout: top row first, bytesperline apart.
    uint32_t m_nBytesPerLine = 0;
    // Bytes a buffer must hold for the whole picture: bytesperline x (height - 1) + one row.
    size_t m_nFrameBytes = 0;
    int m_nTimeouts = 0;
    int m_nEmptyPolls = 0;
    int m_nWaitMs = kSelectTimeoutMs;
    // The next GetFrame grabs whatever the clock says (a new format, a new stream).
    bool m_bGrabDue = true;
    // A frame of the current format is in the block.
    bool m_bHaveFrame = false;
};
