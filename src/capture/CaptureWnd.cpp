#include "CaptureWnd.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "imaging/DibLayout.h"

CCaptureWnd* CCaptureWnd::s_pActive = nullptr;

namespace {

// Buffers asked of the driver: enough that the camera keeps streaming while one is copied.
constexpr uint32_t kBufferCount = 4;
// More than this many buffers granted are not mapped: they are never queued either.
constexpr uint32_t kMaxBuffers = 32;
// A frame DIB of 24-bit pixels, three bytes blue, green, red: BGR24 exactly.
constexpr uint16_t kBitCount = 24;

// What a path that cannot be a camera is, in the user's words; nothing for a character device,
// which only the video queries can tell apart. A camera is a character device: opening a file
// for reading and writing, or a FIFO, which would wake the program at its other end, is not
// tried.
const char* NotACamera(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device (a disk)";
    if (!S_ISCHR(mode)) return "not a device";
    return nullptr;
}

// A capture buffer of the memory-mapped kind that streaming uses throughout.
v4l2_buffer MmapBuffer(uint32_t index = 0) {
    v4l2_buffer b{};
    b.index = index;
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    return b;
}

}  // namespace

CCaptureWnd::CCaptureWnd(CV4l2Device& device) : m_device(device) {}

CCaptureWnd::~CCaptureWnd() { OnDestroy(); }

bool CCaptureWnd::Fail(const std::string& what) {
    m_strError = what;
    m_nErrno = 0;
    return false;
}

bool CCaptureWnd::FailErrno(const std::string& what, int err) {
    m_strError = what + ": " + std::strerror(err);
    m_nErrno = err;
    return false;
}

bool CCaptureWnd::Create() {
    if (s_pActive != nullptr || m_fd >= 0)
        return Fail("A camera is already in use by this program.");
    m_strError.clear();
    // A path that does not exist (or that only the device layer knows) is left to the open.
    struct stat st {};
    if (::stat(m_strDevice.c_str(), &st) == 0) {
        if (const char* what = NotACamera(st.st_mode))
            return Fail("'" + m_strDevice + "' is " + what + ", not a camera.");
    }
    // /dev/null, a terminal, a sound card: a device that knows nothing of video answers the
    // video queries (which libv4l2 asks already while it opens) with ENOTTY.
    const std::string noVideo =
        "'" + m_strDevice + "' is a device but not a camera (it answers no video queries).";
    const int fd = m_device.Open(m_strDevice, O_RDWR | O_NONBLOCK);
    if (fd < 0 && errno == ENOTTY) return Fail(noVideo);
    if (fd < 0) return FailErrno("Cannot open the camera '" + m_strDevice + "'", errno);
    m_fd = fd;

    v4l2_capability cap{};
    bool ok = m_device.Ioctl(m_fd, VIDIOC_QUERYCAP, &cap) == 0;
    if (!ok && errno == ENOTTY) {
        Fail(noVideo);
    } else if (!ok) {
        FailErrno("'" + m_strDevice + "' is not a video device", errno);
    } else {
        const uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
            ok = Fail("'" + m_strDevice + "' cannot stream video frames.");
    }
    if (ok) {
        UpdateFormat();
        ok = m_lpFrame != nullptr && m_bStreaming;
    }
    if (!ok) {
        const std::string why = m_strError;
        OnDestroy();
        m_strError = why.empty() ? "The camera '" + m_strDevice + "' has no usable format." : why;
        return false;
    }
    s_pActive = this;
    return true;
}

void CCaptureWnd::OnDestroy() {
    StopStreaming();
    if (m_fd >= 0) m_device.Close(m_fd);
    m_fd = -1;
    ReleaseBlock();
    if (s_pActive == this) s_pActive = nullptr;
}

void CCaptureWnd::ReleaseBlock() {
    m_block.reset();
    m_nBlockBytes = 0;
    m_lpFrame = nullptr;
    m_dwFormatSize = 0;
    m_bHaveFrame = false;
    m_bGrabDue = true;
}

void CCaptureWnd::LoseDevice(int err) {
    m_strError = "The camera '" + m_strDevice + "' stopped answering: " + std::strerror(err);
    // Unmapping still works on a vanished device; the ioctls on the way fail and are ignored.
    OnDestroy();
}

bool CCaptureWnd::Negotiate() {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_device.Ioctl(m_fd, VIDIOC_G_FMT, &f) != 0)
        return FailErrno("Cannot read the format of '" + m_strDevice + "'", errno);
    if (f.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) {
        // libv4l2 converts whatever the camera sends into the frame DIB's byte order.
        const uint32_t w = f.fmt.pix.width;
        const uint32_t h = f.fmt.pix.height;
        f = {};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.width = w;
        f.fmt.pix.height = h;
        f.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        f.fmt.pix.field = V4L2_FIELD_ANY;
        if (m_device.Ioctl(m_fd, VIDIOC_S_FMT, &f) != 0)
            return FailErrno("The camera '" + m_strDevice + "' refuses 24-bit BGR", errno);
    }
    const v4l2_pix_format& p = f.fmt.pix;
    if (p.pixelformat != V4L2_PIX_FMT_BGR24)
        return Fail("The camera '" + m_strDevice + "' offers no 24-bit BGR frames (it sends " +
                    FourccText(p.pixelformat) + ").");
    const int64_t w = p.width;
    const int64_t h = p.height;
    if (w <= 0 || h <= 0 || w * h > kMaxPixels)
        return Fail("The camera '" + m_strDevice + "' reports an unusable frame size " +
                    std::to_string(w) + " x " + std::to_string(h) + ".");
    const uint32_t bpl = p.bytesperline != 0 ? p.bytesperline : static_cast<uint32_t>(w * 3);
    if (bpl < w * 3)
        return Fail("The camera '" + m_strDevice + "' reports rows shorter than its width.");

    const int64_t imageSize = DibImageSize(w, h, kBitCount);
    const size_t need = kInfoHeaderSize + static_cast<size_t>(imageSize) + kSpareBytes;
    const int64_t heldImage =
        m_lpFrame ? DibImageSize(m_lpFrame->biWidth, m_lpFrame->biHeight, m_lpFrame->biBitCount)
                  : 0;
    // The block stays while the image does not grow, so its address holds across formats.
    if (m_lpFrame == nullptr || imageSize > heldImage || need > m_nBlockBytes) {
        const size_t words = (need + 3) / 4;
        std::unique_ptr<uint32_t[]> fresh(new (std::nothrow) uint32_t[words]());
        if (!fresh) {
            ReleaseBlock();
            return Fail("Not enough memory for frames of " + std::to_string(w) + " x " +
                        std::to_string(h) + ".");
        }
        // The old block goes only once the new one exists, so a replaced block always has a
        // new address.
        m_block = std::move(fresh);
        m_nBlockBytes = words * 4;
    }
    BITMAPINFOHEADER header;
    header.biWidth = static_cast<int32_t>(w);
    header.biHeight = static_cast<int32_t>(h);
    header.biBitCount = kBitCount;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<uint32_t>(imageSize);
    std::memcpy(m_block.get(), &header, sizeof header);
    m_lpFrame = reinterpret_cast<BITMAPINFOHEADER*>(m_block.get());
    m_dwFormatSize = kInfoHeaderSize;
    m_nBytesPerLine = bpl;
    m_nFrameBytes = static_cast<size_t>(bpl) * static_cast<size_t>(h - 1) +
                    static_cast<size_t>(w) * 3;
    m_bHaveFrame = false;
    m_bGrabDue = true;
    return true;
}

bool CCaptureWnd::StartStreaming() {
    v4l2_requestbuffers rb{};
    rb.count = kBufferCount;
    rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rb.memory = V4L2_MEMORY_MMAP;
    if (m_device.Ioctl(m_fd, VIDIOC_REQBUFS, &rb) != 0)
        return FailErrno("The camera '" + m_strDevice + "' gives no frame buffers", errno);
    if (rb.count == 0) return Fail("The camera '" + m_strDevice + "' gives no frame buffers.");
    const uint32_t count = std::min(rb.count, kMaxBuffers);
    for (uint32_t i = 0; i < count; ++i) {
        v4l2_buffer b = MmapBuffer(i);
        if (m_device.Ioctl(m_fd, VIDIOC_QUERYBUF, &b) != 0)
            return FailErrno("Cannot query a frame buffer of '" + m_strDevice + "'", errno);
        if (b.length < m_nFrameBytes)
            return Fail("The frame buffers of '" + m_strDevice + "' are smaller than a frame.");
        void* p = m_device.Mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, b.m.offset);
        if (p == MAP_FAILED)
            return FailErrno("Cannot map a frame buffer of '" + m_strDevice + "'", errno);
        m_buffers.push_back({p, b.length});
    }
    for (uint32_t i = 0; i < count; ++i) {
        v4l2_buffer b = MmapBuffer(i);
        if (m_device.Ioctl(m_fd, VIDIOC_QBUF, &b) != 0)
            return FailErrno("Cannot queue a frame buffer of '" + m_strDevice + "'", errno);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_device.Ioctl(m_fd, VIDIOC_STREAMON, &type) != 0)
        return FailErrno("The camera '" + m_strDevice + "' does not start streaming", errno);
    m_bStreaming = true;
    m_nTimeouts = 0;
    m_nEmptyPolls = 0;
    m_bGrabDue = true;
    // A camera set to long exposures delivers slowly; wait for two frame times, within limits.
    m_nWaitMs = kSelectTimeoutMs;
    if (auto t = Camera().GetFrameInterval()) {
        const int64_t twoFrames = 2000 * int64_t{t->nNumerator} / t->nDenominator + 100;
        m_nWaitMs = static_cast<int>(std::clamp<int64_t>(twoFrames, kSelectTimeoutMs, kMaxWaitMs));
    }
    return true;
}

void CCaptureWnd::StopStreaming() {
    if (m_fd >= 0 && m_bStreaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_device.Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
    }
    const bool requested = m_bStreaming || !m_buffers.empty();
    for (const SBuffer& b : m_buffers) m_device.Munmap(b.pStart, b.nLength);
    m_buffers.clear();
    if (m_fd >= 0 && requested) {
        // Count 0 frees the driver's buffers, so the format may change.
        v4l2_requestbuffers rb{};
        rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        rb.memory = V4L2_MEMORY_MMAP;
        m_device.Ioctl(m_fd, VIDIOC_REQBUFS, &rb);
    }
    m_bStreaming = false;
}

void CCaptureWnd::UpdateFormat() {
    if (m_fd < 0) {
        ReleaseBlock();
        return;
    }
    StopStreaming();
    if (Negotiate() && StartStreaming()) return;
    const std::string why = m_strError;
    if (m_nErrno == ENODEV) {
        LoseDevice(m_nErrno);
    } else {
        StopStreaming();
        ReleaseBlock();
    }
    m_strError = why;
}

CCaptureWnd::ETake CCaptureWnd::TakeBuffer(bool copy) {
    v4l2_buffer b = MmapBuffer();
    if (m_device.Ioctl(m_fd, VIDIOC_DQBUF, &b) != 0) {
        if (errno == EAGAIN || errno == EINTR) return ETake::None;
        LoseDevice(errno);
        return ETake::Lost;
    }
    if (b.index >= m_buffers.size()) {
        LoseDevice(EIO);
        return ETake::Lost;
    }
    const SBuffer& buf = m_buffers[b.index];
    // A buffer flagged bad, or shorter than the picture, is no frame to measure.
    const bool whole = !(b.flags & V4L2_BUF_FLAG_ERROR) && b.bytesused >= m_nFrameBytes &&
                       m_nFrameBytes <= buf.nLength;
    if (copy && whole) CopyFrame(static_cast<const uint8_t*>(buf.pStart));
    if (m_device.Ioctl(m_fd, VIDIOC_QBUF, &b) != 0) {
        // A buffer that cannot go back starves the stream: the camera is no longer usable.
        LoseDevice(errno);
        return ETake::Lost;
    }
    return whole ? ETake::Frame : ETake::Unusable;
}

bool CCaptureWnd::Grab() {
    const size_t maxTakes = m_buffers.size() + 2;
    if (m_nTimeouts > 0) {
        // A camera that timed out is only polled: take whatever it has delivered since.
        bool got = false;
        for (size_t i = 0; i < maxTakes; ++i) {
            const ETake t = TakeBuffer(true);
            if (t == ETake::Lost) return false;
            if (t == ETake::None) break;
            got = got || t == ETake::Frame;
        }
        if (got) {
            m_nTimeouts = 0;
            m_nEmptyPolls = 0;
        } else if (++m_nEmptyPolls >= kPollsBeforeRestart) {
            // A fresh stream, then waits as usual; a format the camera no longer gives leaves
            // no frame block.
            m_nEmptyPolls = 0;
            UpdateFormat();
        }
        return got;
    }
    // The buffers filled since the last grab show the stand as it was then (the knife may have
    // moved since): they go back unread, and the frame taken is one exposed after this call.
    for (size_t i = 0; i < maxTakes; ++i) {
        const ETake t = TakeBuffer(false);
        if (t == ETake::Lost) return false;
        if (t == ETake::None) break;
    }
    const uint32_t start = m_device.NowMs();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int elapsed = static_cast<int>(std::min<uint32_t>(m_device.NowMs() - start, 1000));
        if (elapsed >= m_nWaitMs) break;
        const int r = m_device.Select(m_fd, m_nWaitMs - elapsed);
        if (r < 0) {
            if (errno == EINTR) continue;
            LoseDevice(errno);
            return false;
        }
        if (r == 0) break;
        const ETake t = TakeBuffer(true);
        if (t == ETake::Lost) return false;
        if (t == ETake::Frame) return true;
    }
    ++m_nTimeouts;
    return false;
}

void CCaptureWnd::CopyFrame(const uint8_t* pBits) {
    if (m_lpFrame == nullptr || pBits == nullptr) return;
    const int w = m_lpFrame->biWidth;
    const int h = m_lpFrame->biHeight;
    const size_t stride = static_cast<size_t>(DibStride(w, kBitCount));
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    uint8_t* bits = reinterpret_cast<uint8_t*>(m_lpFrame) + m_dwFormatSize;
    // V4L2 rows run top down, bytesperline apart; the DIB's bottom up, padded to 4 bytes.
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = bits + static_cast<size_t>(h - 1 - y) * stride;
        std::memcpy(dst, pBits + static_cast<size_t>(y) * m_nBytesPerLine, rowBytes);
        std::memset(dst + rowBytes, 0, stride - rowBytes);
    }
    m_dwLastFrameTime = m_device.NowMs();
    m_bHaveFrame = true;
    m_bGrabDue = false;
}

const BITMAPINFOHEADER* CCaptureWnd::GetFrame() {
    if (m_lpFrame == nullptr || m_fd < 0 || !m_bStreaming) return nullptr;
    // An unsigned difference stays right across the 32-bit clock's wrap-around.
    const uint32_t age = m_device.NowMs() - m_dwLastFrameTime;
    if (m_bGrabDue || age > kFrameAgeMs) {
        if (!Grab()) return nullptr;
    }
    return m_bHaveFrame ? m_lpFrame : nullptr;
}

CSize CCaptureWnd::GetFrameSize() const {
    if (m_lpFrame == nullptr) return {};
    return {m_lpFrame->biWidth, m_lpFrame->biHeight};
}

bool CCaptureWnd::SetFormat(const SCaptureFormat& format, std::string* error) {
    auto fail = [&](const std::string& why) {
        m_strError = why;
        if (error) *error = why;
        return false;
    };
    if (m_fd < 0) return fail("No camera is open.");
    if (format.nWidth == 0 || format.nHeight == 0 ||
        int64_t{format.nWidth} * format.nHeight > kMaxPixels)
        return fail("Invalid frame size " + std::to_string(format.nWidth) + " x " +
                    std::to_string(format.nHeight) + ".");
    const CSize oldSize = GetFrameSize();
    const std::optional<SFrameInterval> oldInterval = FrameInterval();

    auto apply = [this](uint32_t w, uint32_t h, const std::optional<SFrameInterval>& interval,
                        bool restoring, std::string* why) {
        StopStreaming();
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.width = w;
        f.fmt.pix.height = h;
        f.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        f.fmt.pix.field = V4L2_FIELD_ANY;
        if (m_device.Ioctl(m_fd, VIDIOC_S_FMT, &f) != 0) {
            *why = "The camera refuses " + std::to_string(w) + " x " + std::to_string(h) + ": " +
                   std::strerror(errno);
            return false;
        }
        // Going back, a rate the camera refuses again is no reason to leave it stopped.
        if (interval && !Camera().SetFrameInterval(*interval, why) && !restoring) return false;
        UpdateFormat();
        if (m_lpFrame == nullptr || !m_bStreaming) {
            *why = m_strError.empty() ? "The camera delivers no usable frames in that format."
                                      : m_strError;
            return false;
        }
        return true;
    };

    std::string why;
    if (apply(format.nWidth, format.nHeight, format.interval, false, &why)) return true;
    // Back to what worked before, so a refused choice costs the user nothing.
    if (m_fd >= 0 && oldSize.cx > 0 && oldSize.cy > 0) {
        std::string ignored;
        apply(static_cast<uint32_t>(oldSize.cx), static_cast<uint32_t>(oldSize.cy), oldInterval,
              true, &ignored);
    }
    return fail(why);
}

bool CCaptureWnd::SwitchDevice(const std::string& path, std::string* error) {
    if (path == m_strDevice && IsReady()) return true;
    const std::string oldPath = m_strDevice;
    const bool wasReady = IsReady();
    OnDestroy();
    m_strDevice = path;
    if (Create()) return true;
    const std::string why = m_strError;
    m_strDevice = oldPath;
    if (wasReady) Create();
    m_strError = why;
    if (error) *error = why;
    return false;
}
