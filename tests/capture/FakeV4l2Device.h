// A scripted V4L2 camera behind the capture seam: formats and sizes, mmap'd buffers that fill
// with a known pattern, controls with classes and menus, a clock the test sets, and events for
// each wait (a frame, a time-out, the device vanishing). Behaves as libv4l2 does towards us:
// the camera's own formats plus an emulated BGR24, converted on request.
#pragma once

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/V4l2Camera.h"
#include "capture/V4l2Device.h"

// Simulates V4L2 cameras in memory so that capture code can run without hardware. Camera
// descriptions are looked up by path when a node is opened; each open descriptor then gets its own
// stream of buffers, while format, interval and control values live in the camera and are shared
// by its descriptors. Ioctls move buffer indices from a queued list to a filled list and back to
// the caller, and a wait is what normally fills one, steered by a script of events. Frames come
// only after the format is BGR24, buffers are requested and queued, and streaming is on. Teardown
// runs the other way: stream off, unmap, release buffers, close.
struct SFakeFormat {
    uint32_t nFourcc = V4L2_PIX_FMT_YUYV;
    std::string strDescription = "YUYV 4:2:2";
    uint32_t nFlags = 0;
    std::vector<SFrameSizeOption> sizes;
    bool bStepwise = false;  // then sizes[0] is the minimum and sizes[1] the maximum, steps of 8
};

// The value is held apart from the default, so a test that builds one by hand sets both. A menu's
// nMin and nMax bound the index, and indices within them that are absent from the map are holes.
struct SFakeControl {
    uint32_t nId = 0;
    uint32_t nType = V4L2_CTRL_TYPE_INTEGER;
    std::string strName;
    int32_t nMin = 0, nMax = 255, nStep = 1, nDefault = 128;
    uint32_t nFlags = 0;
    int32_t nValue = 128;
    std::map<uint32_t, std::string> menu;  // index -> name; an integer menu's names are numbers
};

// Settings changed through ioctls are written back here, not to the descriptor, so they survive a
// close and are found again at the next open.
struct SFakeCamera {
    std::string strCard = "Fake Webcam";
    uint32_t nCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<SFakeFormat> formats;
    // One list serves every format and size; the enumeration looks at the pixel format only to
    // check that it is offered.
    std::vector<SFrameInterval> intervals{{1, 30}, {1, 15}, {1, 5}};
    SFrameInterval interval{1, 30};
    // False makes both reading and setting the interval fail, whereas bRefuseParm lets the reading
    // succeed and fails only the setting.
    bool bHasParm = true;
    bool bRefuseParm = false;
    // The starting format is YUYV, for which no frames are made. A caller has to set BGR24 before
    // a wait can bring a picture.
    uint32_t nPixFmt = V4L2_PIX_FMT_YUYV;
    uint32_t nWidth = 640, nHeight = 480;
    bool bConverts = true;      // libv4l2 can make BGR24 of it
    uint32_t nPadding = 0;      // extra bytes at the end of each row the driver reports
    bool bRefuseReqbufs = false;
    std::vector<SFakeControl> controls;  // class entries included
    // False rejects the NEXT_CTRL walk with EINVAL, so controls can then be found only by asking
    // for each id.
    bool bNextCtrl = true;

    // A typical USB camera: YUYV at three sizes (one of odd width), MJPEG at 1280 x 720, and
    // libv4l2's BGR24 at all of them; user and camera controls.
    static SFakeCamera Webcam() {
        SFakeCamera c;
        const std::vector<SFrameSizeOption> yuyvSizes{{640, 480}, {320, 240}, {161, 120}};
        c.formats.push_back({V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", 0, yuyvSizes, false});
        c.formats.push_back(
            {V4L2_PIX_FMT_MJPEG, "Motion-JPEG", V4L2_FMT_FLAG_COMPRESSED, {{1280, 720}}, false});
        // BGR24 is offered at the union of the native sizes, so 1280 x 720 can be had converted
        // although YUYV lacks it.
        std::vector<SFrameSizeOption> all = yuyvSizes;
        all.push_back({1280, 720});
        c.formats.push_back(
            {V4L2_PIX_FMT_BGR24, "BGR3", V4L2_FMT_FLAG_EMULATED, all, false});
        // The current value starts at the default and the step stays 1. Menus are left empty, so
        // menu controls are completed by hand before they are added.
        auto ctl = [](uint32_t id, uint32_t type, const char* name, int32_t mn, int32_t mx,
                      int32_t def, uint32_t flags = 0) {
            SFakeControl k;
            k.nId = id;
            k.nType = type;
            k.strName = name;
            k.nMin = mn;
            k.nMax = mx;
            k.nDefault = def;
            k.nValue = def;
            k.nFlags = flags;
            return k;
        };
        // A class entry's id is the class number with 1 in the low bits, below the ids of the
        // controls in that class, so a walk in id order meets the heading first.
        c.controls.push_back(ctl(V4L2_CTRL_CLASS_USER | 1, V4L2_CTRL_TYPE_CTRL_CLASS,
                                 "User Controls", 0, 0, 0, V4L2_CTRL_FLAG_READ_ONLY));
        c.controls.push_back(ctl(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255,
                                 128));
        c.controls.push_back(ctl(V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 255, 32));
        c.controls.push_back(ctl(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN,
                                 "White Balance, Automatic", 0, 1, 1));
        c.controls.push_back(ctl(V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 100, 10));
        // Added after Gain although its id is lower. The NEXT_CTRL walk sorts by id, so the order
        // of this list does not reach the caller.
        c.controls.push_back(
            ctl(V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -40, 40, 0, V4L2_CTRL_FLAG_DISABLED));
        SFakeControl power = ctl(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU,
                                 "Power Line Frequency", 0, 2, 1);
        power.menu = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
        c.controls.push_back(power);
        c.controls.push_back(ctl(V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0,
                                 1, 1));
        c.controls.push_back(ctl(V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, "Sharpness", 0, 7, 3,
                                 V4L2_CTRL_FLAG_READ_ONLY));
        c.controls.push_back(ctl(V4L2_CTRL_CLASS_CAMERA | 1, V4L2_CTRL_TYPE_CTRL_CLASS,
                                 "Camera Controls", 0, 0, 0, V4L2_CTRL_FLAG_READ_ONLY));
        // UVC's menu: 1 manual, 3 aperture priority; 0 and 2 are holes.
        SFakeControl expAuto = ctl(V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU,
                                   "Auto Exposure", 0, 3, V4L2_EXPOSURE_APERTURE_PRIORITY);
        expAuto.menu = {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}};
        c.controls.push_back(expAuto);
        // Inactive from the start because Auto Exposure begins in aperture priority. The two must
        // agree here, since the flag is recomputed only when Auto Exposure is set.
        c.controls.push_back(ctl(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER,
                                 "Exposure Time, Absolute", 3, 2047, 250,
                                 V4L2_CTRL_FLAG_INACTIVE));
        // UVC's name for exposure_auto_priority: on, the camera lengthens the exposure when
        // the frame rate drops (and the other way round).
        c.controls.push_back(ctl(V4L2_CID_EXPOSURE_AUTO_PRIORITY, V4L2_CTRL_TYPE_BOOLEAN,
                                 "Exposure, Dynamic Framerate", 0, 1, 1));
        c.controls.push_back(
            ctl(V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0,
                V4L2_CTRL_FLAG_WRITE_ONLY));
        SFakeControl zoom = ctl(V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER_MENU, "Zoom", 0,
                                1, 0);
        zoom.menu = {{0, "1"}, {1, "2"}};
        c.controls.push_back(zoom);
        return c;
    }
};

// One entry is used up by each wait that finds no filled buffer. A wait that finds one returns at
// once and leaves the script as it was.
enum class EFakeEvent {
    Frame,      // the wait ends with a filled buffer
    BadFrame,   // ... flagged V4L2_BUF_FLAG_ERROR
    ShortFrame, // ... with fewer bytes than a picture
    Timeout,    // the wait times out
    Vanish,     // the wait fails with ENODEV; every call after it does too
    // The failure stays with the descriptor: each later dequeue on it gives EIO too, until it is
    // closed and the path opened again.
    DqbufEio,   // the wait ends, the dequeue fails with EIO
};

class CFakeV4l2Device : public CV4l2Device {
public:
    std::map<std::string, SFakeCamera> cameras;
    std::deque<EFakeEvent> script;
    bool bAutoFrame = true;  // an unscripted wait brings a frame (else it times out)
    // Waits do not advance this clock. A Timeout event returns immediately, so a test of elapsed
    // time has to move it itself.
    uint32_t nNow = 1000;

    // What happened.
    int nOpens = 0, nCloses = 0, nSelects = 0, nIoctls = 0, nStreamOns = 0;
    // Stays -1 until the first wait, which tells "no wait yet" from a wait with a time-out of 0.
    int nLastSelectTimeout = -1;
    // Recorded before the request is checked, so formats that end in EBUSY or are not granted
    // appear as well.
    std::vector<uint32_t> sFmtPixFmts;  // pixelformat of every S_FMT asked
    int nFramesMade = 0;

    // Fills n queued buffers of the open stream without a wait (frames exposed before a call).
    void DeliverReady(int n, uint8_t firstFrame) {
        for (int i = 0; i < n; ++i) Fill(firstFrame + i, 0, 0);
    }
    // Together with Mapped(), shows leaks: both are 0 once each descriptor is closed and each
    // mapping undone.
    int OpenFds() const { return static_cast<int>(m_fds.size()); }
    int Mapped() const { return m_nMapped; }
    bool Streaming() const {
        for (auto& [fd, s] : m_fds)
            if (s.bStreaming) return true;
        return false;
    }
    // The camera behind the lowest open descriptor. At least one must be open, as the map's first
    // entry is used without a check.
    SFakeCamera& Open() { return cameras.at(m_fds.begin()->second.strPath); }
    // The control must exist on the open camera, because the result of Find is dereferenced
    // unchecked.
    SFakeControl& OpenControl(uint32_t id) { return *Find(Open(), id); }
    // Works by path, so it can also be asked after the camera is closed. An unknown path throws
    // from at(); an unknown id gives nullptr.
    const SFakeControl* Control(const std::string& path, uint32_t id) const {
        for (auto& k : cameras.at(path).controls)
            if (k.nId == id) return &k;
        return nullptr;
    }

    // The pattern of frame k: blue = x, green = y (V4L2 row, top = 0), red = k; padding 0xEE.
    static uint8_t Blue(int x) { return static_cast<uint8_t>(x); }
    // Steps by 7 a row where blue steps by 1 a column, so swapped axes show. Both wrap at 256: row
    // 40 gives 280 - 256 = 24.
    static uint8_t Green(int y) { return static_cast<uint8_t>(y * 7); }

    // Opening the same path twice gives two descriptors with separate buffers and queues but one
    // shared camera. Numbers count up and are not reused, so a stale descriptor is answered with
    // an error instead of reaching a newer stream.
    int Open(const std::string& path, int) override {
        ++nOpens;
        auto it = cameras.find(path);
        if (it == cameras.end()) {
            errno = ENOENT;
            return -1;
        }
        const int fd = m_nNextFd++;
        m_fds[fd].strPath = path;
        return fd;
    }
    // Counted even when the descriptor is unknown, so a double close shows in nCloses. Erasing the
    // stream frees its buffers, and pointers from Mmap into them end with it; unmap first.
    int Close(int fd) override {
        ++nCloses;
        if (m_fds.erase(fd) == 0) {
            errno = EBADF;
            return -1;
        }
        return 0;
    }
    // Hands out the buffer's own memory, so what Fill writes is visible to the caller without a
    // copy. The offset must be exactly one that VIDIOC_QUERYBUF gave, and the length no more than
    // that buffer holds.
    void* Mmap(size_t length, int, int, int fd, int64_t offset) override {
        auto* s = Stream(fd);
        if (s == nullptr || s->bVanished) {
            errno = ENODEV;
            return MAP_FAILED;
        }
        for (size_t i = 0; i < s->buffers.size(); ++i) {
            if (static_cast<int64_t>(i * kOffsetStep) == offset && length <= s->buffers[i].size()) {
                ++m_nMapped;
                return s->buffers[i].data();
            }
        }
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Only the count goes down. The memory remains until the buffers are released or the
    // descriptor is closed, but VIDIOC_REQBUFS with 0 is refused while the count is above 0.
    int Munmap(void*, size_t) override {
        --m_nMapped;
        return 0;
    }
    int Select(int fd, int timeoutMs) override {
        ++nSelects;
        nLastSelectTimeout = timeoutMs;
        auto* s = Stream(fd);
        if (s == nullptr || s->bVanished) {
            errno = ENODEV;
            return -1;
        }
        // Frames already waiting come first, as with a real poll, and neither the script nor
        // bAutoFrame is looked at.
        if (!s->filled.empty()) return 1;
        EFakeEvent e = bAutoFrame ? EFakeEvent::Frame : EFakeEvent::Timeout;
        if (!script.empty()) {
            e = script.front();
            script.pop_front();
        }
        switch (e) {
            // When nothing can be filled (stream off, no buffer queued, not BGR24) the wait ends
            // as a time-out. The frame number has gone up all the same, so a frame lost this way
            // leaves a gap in the red values.
            case EFakeEvent::Frame: return Fill(++m_nFrameNo, 0, 0) ? 1 : 0;
            case EFakeEvent::BadFrame: return Fill(++m_nFrameNo, V4L2_BUF_FLAG_ERROR, 0) ? 1 : 0;
            case EFakeEvent::ShortFrame: return Fill(++m_nFrameNo, 0, 1) ? 1 : 0;
            case EFakeEvent::Timeout: return 0;
            case EFakeEvent::Vanish:
                // Marks the stream, not the camera: further calls on this descriptor fail with
                // ENODEV, while the path can still be opened anew.
                s->bVanished = true;
                errno = ENODEV;
                return -1;
            case EFakeEvent::DqbufEio:
                s->bDqbufEio = true;
                return 1;
        }
        return 0;
    }
    uint32_t NowMs() override { return nNow; }
    std::vector<std::string> DevicePaths() override {
        // The unopenable nodes come first, so a caller that goes through the list in order has to
        // get past a failed open before it reaches a working camera.
        std::vector<std::string> paths = extraPaths;
        for (auto& [path, cam] : cameras) paths.push_back(path);
        return paths;
    }
    // Nodes listed that cannot be opened.
    std::vector<std::string> extraPaths;

    // Descriptor errors are settled before the request is looked at, so each case below can rely
    // on a live stream. Failed calls count in nIoctls too.
    int Ioctl(int fd, unsigned long request, void* arg) override {
        ++nIoctls;
        auto* s = Stream(fd);
        if (s == nullptr) return Err(EBADF);
        if (s->bVanished) return Err(ENODEV);
        SFakeCamera& c = cameras.at(s->strPath);
        switch (request) {
            case VIDIOC_QUERYCAP: {
                auto* cap = static_cast<v4l2_capability*>(arg);
                *cap = {};
                CopyName(cap->card, sizeof cap->card, c.strCard);
                // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is valid; here both
                // fields carry the same capabilities.
                cap->capabilities = c.nCaps | V4L2_CAP_DEVICE_CAPS;
                cap->device_caps = c.nCaps;
                return 0;
            }
            case VIDIOC_ENUM_FMT: {
                auto* d = static_cast<v4l2_fmtdesc*>(arg);
                // Running past the end with EINVAL is how V4L2 enumerations finish, so the caller
                // takes it as the end of the list and not as a fault.
                if (d->index >= c.formats.size()) return Err(EINVAL);
                const SFakeFormat& f = c.formats[d->index];
                d->pixelformat = f.nFourcc;
                d->flags = f.nFlags;
                CopyName(d->description, sizeof d->description, f.strDescription);
                return 0;
            }
            case VIDIOC_ENUM_FRAMESIZES: {
                auto* e = static_cast<v4l2_frmsizeenum*>(arg);
                const SFakeFormat* f = Format(c, e->pixel_format);
                if (f == nullptr) return Err(EINVAL);
                if (f->bStepwise) {
                    // A stepwise range is described whole by entry 0; any further index ends the
                    // enumeration.
                    if (e->index != 0) return Err(EINVAL);
                    e->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                    e->stepwise = {f->sizes[0].nWidth, f->sizes[1].nWidth, 8,
                                   f->sizes[0].nHeight, f->sizes[1].nHeight, 8};
                    return 0;
                }
                if (e->index >= f->sizes.size()) return Err(EINVAL);
                e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                e->discrete = {f->sizes[e->index].nWidth, f->sizes[e->index].nHeight};
                return 0;
            }
            case VIDIOC_ENUM_FRAMEINTERVALS: {
                auto* e = static_cast<v4l2_frmivalenum*>(arg);
                if (Format(c, e->pixel_format) == nullptr || e->index >= c.intervals.size())
                    return Err(EINVAL);
                e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                e->discrete = {c.intervals[e->index].nNumerator,
                               c.intervals[e->index].nDenominator};
                return 0;
            }
            case VIDIOC_G_FMT: {
                auto* f = static_cast<v4l2_format*>(arg);
                FillFormat(c, f->fmt.pix);
                return 0;
            }
            case VIDIOC_S_FMT: {
                auto* f = static_cast<v4l2_format*>(arg);
                sFmtPixFmts.push_back(f->fmt.pix.pixelformat);
                // The format is frozen while buffers exist, since they were sized for it. To
                // change it, stop the stream, unmap, and request 0 buffers first.
                if (s->bStreaming || !s->buffers.empty()) return Err(EBUSY);
                const SFakeFormat* want = Format(c, f->fmt.pix.pixelformat);
                if (want == nullptr ||
                    (f->fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24 && !c.bConverts)) {
                    // Success is returned although the request was not met, so the caller has to
                    // compare the pixel format that comes back with the one it asked for.
                    FillFormat(c, f->fmt.pix);  // the driver keeps its own format
                    return 0;
                }
                // The nearest size offered, as drivers do.
                SFrameSizeOption best = want->sizes.front();
                // Sum of the width and height differences. The casts keep the subtraction signed;
                // in 32 unsigned bits a size smaller than the request would wrap to a huge
                // distance.
                auto dist = [&](const SFrameSizeOption& o) {
                    return std::abs(static_cast<int64_t>(o.nWidth) - f->fmt.pix.width) +
                           std::abs(static_cast<int64_t>(o.nHeight) - f->fmt.pix.height);
                };
                // On a tie the earlier size stays. Asked for 960 x 600 in the webcam's BGR24, 640
                // x 480 and 1280 x 720 are both 320 + 120 = 440 away, and 640 x 480 is taken.
                for (auto& o : want->sizes)
                    if (dist(o) < dist(best)) best = o;
                c.nPixFmt = want->nFourcc;
                c.nWidth = best.nWidth;
                c.nHeight = best.nHeight;
                FillFormat(c, f->fmt.pix);
                return 0;
            }
            case VIDIOC_G_PARM:
            case VIDIOC_S_PARM: {
                auto* p = static_cast<v4l2_streamparm*>(arg);
                if (!c.bHasParm) return Err(EINVAL);
                if (request == VIDIOC_S_PARM) {
                    if (c.bRefuseParm) return Err(EINVAL);
                    c.interval = {p->parm.capture.timeperframe.numerator,
                                  p->parm.capture.timeperframe.denominator};
                }
                // Setting falls through to the same answer as reading, so the caller gets back the
                // interval now in force.
                p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
                p->parm.capture.timeperframe = {c.interval.nNumerator, c.interval.nDenominator};
                return 0;
            }
            case VIDIOC_REQBUFS: {
                auto* rb = static_cast<v4l2_requestbuffers*>(arg);
                if (c.bRefuseReqbufs) return Err(ENOMEM);
                if (s->bStreaming) return Err(EBUSY);
                // A new set is granted only after the old one has been released with a count of 0.
                if (rb->count > 0 && !s->buffers.empty()) return Err(EBUSY);
                // Clearing the buffers would free memory the caller still has mapped. The count
                // covers all descriptors, so a mapping on another one blocks this too.
                if (rb->count == 0 && m_nMapped > 0) return Err(EBUSY);
                s->buffers.clear();
                s->queued.clear();
                s->filled.clear();
                // The count is cut to 6 and written back; the caller must go by the returned
                // number, as a request for 8 yields indices 0 to 5.
                rb->count = std::min<uint32_t>(rb->count, 6);
                v4l2_pix_format pix{};
                FillFormat(c, pix);
                for (uint32_t i = 0; i < rb->count; ++i)
                    s->buffers.emplace_back(pix.sizeimage, 0);
                return 0;
            }
            case VIDIOC_QUERYBUF: {
                auto* b = static_cast<v4l2_buffer*>(arg);
                if (b->index >= s->buffers.size()) return Err(EINVAL);
                b->length = static_cast<uint32_t>(s->buffers[b->index].size());
                // A token for Mmap, not a position in memory. Buffer 2 gets 2 x 16777216 =
                // 33554432.
                b->m.offset = b->index * kOffsetStep;
                return 0;
            }
            case VIDIOC_QBUF: {
                auto* b = static_cast<v4l2_buffer*>(arg);
                if (b->index >= s->buffers.size()) return Err(EINVAL);
                // A buffer queued twice would be filled twice and handed out as two frames sharing
                // one memory.
                if (std::find(s->queued.begin(), s->queued.end(), b->index) != s->queued.end())
                    return Err(EINVAL);
                s->queued.push_back(b->index);
                return 0;
            }
            case VIDIOC_DQBUF: {
                auto* b = static_cast<v4l2_buffer*>(arg);
                if (s->bDqbufEio) return Err(EIO);
                if (!s->bStreaming) return Err(EINVAL);
                // The dequeue does not wait. Without a filled buffer it gives EAGAIN, so Select
                // has to report one first.
                if (s->filled.empty()) return Err(EAGAIN);
                // Oldest frame first. The buffer then belongs to the caller and takes no new frame
                // until it is queued again.
                const SFilled f = s->filled.front();
                s->filled.pop_front();
                b->index = f.nIndex;
                b->bytesused = f.nBytesUsed;
                b->flags = f.nFlags;
                return 0;
            }
            case VIDIOC_STREAMON:
                // At least one buffer has to be queued before the stream starts.
                if (s->queued.empty()) return Err(EINVAL);
                s->bStreaming = true;
                ++nStreamOns;
                return 0;
            case VIDIOC_STREAMOFF:
                s->bStreaming = false;
                // Undelivered frames are lost and no buffer stays queued, so each must be queued
                // again before the next start. The buffers themselves and their mappings remain.
                s->queued.clear();
                s->filled.clear();
                return 0;
            case VIDIOC_QUERYCTRL: {
                auto* q = static_cast<v4l2_queryctrl*>(arg);
                const SFakeControl* k = nullptr;
                // Finds the smallest id above the one given, whatever the order of the list.
                // Starting from the bare flag, the id part is 0 and the first control comes back;
                // passing each returned id with the flag walks them all, ending in EINVAL.
                if (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) {
                    if (!c.bNextCtrl) return Err(EINVAL);
                    const uint32_t after = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL |
                                                     V4L2_CTRL_FLAG_NEXT_COMPOUND);
                    for (auto& x : c.controls)
                        if (x.nId > after && (k == nullptr || x.nId < k->nId)) k = &x;
                } else {
                    k = Find(c, q->id);
                }
                if (k == nullptr) return Err(EINVAL);
                *q = {};
                q->id = k->nId;
                q->type = k->nType;
                CopyName(q->name, sizeof q->name, k->strName);
                q->minimum = k->nMin;
                q->maximum = k->nMax;
                q->step = k->nStep;
                q->default_value = k->nDefault;
                // Disabled, inactive and read-only controls are reported like the rest; it is up
                // to the caller to heed the flags.
                q->flags = k->nFlags;
                return 0;
            }
            case VIDIOC_QUERYMENU: {
                auto* m = static_cast<v4l2_querymenu*>(arg);
                const SFakeControl* k = Find(c, m->id);
                if (k == nullptr) return Err(EINVAL);
                // A hole gives EINVAL just as the end does, so a caller must try each index from
                // minimum to maximum. Auto Exposure fails at 0 and 2 but answers at 1 and 3.
                auto it = k->menu.find(m->index);
                if (it == k->menu.end()) return Err(EINVAL);
                if (k->nType == V4L2_CTRL_TYPE_INTEGER_MENU)
                    m->value = std::stoll(it->second);
                else
                    CopyName(m->name, sizeof m->name, it->second);
                return 0;
            }
            case VIDIOC_G_CTRL: {
                auto* v = static_cast<v4l2_control*>(arg);
                const SFakeControl* k = Find(c, v->id);
                if (k == nullptr || k->nType == V4L2_CTRL_TYPE_CTRL_CLASS) return Err(EINVAL);
                if (k->nFlags & V4L2_CTRL_FLAG_WRITE_ONLY) return Err(EACCES);
                v->value = k->nValue;
                return 0;
            }
            case VIDIOC_S_CTRL: {
                auto* v = static_cast<v4l2_control*>(arg);
                SFakeControl* k = Find(c, v->id);
                if (k == nullptr || k->nType == V4L2_CTRL_TYPE_CTRL_CLASS) return Err(EINVAL);
                if (k->nFlags & V4L2_CTRL_FLAG_READ_ONLY) return Err(EACCES);
                if (k->nType == V4L2_CTRL_TYPE_BUTTON) {
                    // Being write-only, the count cannot be read through VIDIOC_G_CTRL; a test
                    // reads nValue directly.
                    ++k->nValue;  // presses counted
                    return 0;
                }
                // Out-of-range values are refused and not clamped, and the old value stays. A menu
                // index can pass here and still fail below: Auto Exposure 2 lies within 0 to 3 but
                // is a hole, so it gives EINVAL.
                if (v->value < k->nMin || v->value > k->nMax) return Err(ERANGE);
                if ((k->nType == V4L2_CTRL_TYPE_MENU || k->nType == V4L2_CTRL_TYPE_INTEGER_MENU) &&
                    !k->menu.count(static_cast<uint32_t>(v->value)))
                    return Err(EINVAL);
                // An inactive control accepts and keeps the value as well; the flag does not block
                // the write.
                k->nValue = v->value;
                // The exposure time counts only while the exposure is manual.
                if (k->nId == V4L2_CID_EXPOSURE_AUTO)
                    if (SFakeControl* e = Find(c, V4L2_CID_EXPOSURE_ABSOLUTE)) {
                        if (v->value == V4L2_EXPOSURE_MANUAL)
                            e->nFlags &= ~V4L2_CTRL_FLAG_INACTIVE;
                        else
                            e->nFlags |= V4L2_CTRL_FLAG_INACTIVE;
                    }
                return 0;
            }
            default:
                return Err(ENOTTY);
        }
    }

private:
    // Far enough apart for the webcam's largest picture: 1280 x 720 in BGR24 takes 2764800 bytes,
    // well below the 16777216 between offsets.
    static constexpr uint32_t kOffsetStep = 1u << 24;
    struct SFilled {
        uint32_t nIndex, nBytesUsed, nFlags;
    };
    // State of one open descriptor. An index is in queued while waiting for a frame, in filled
    // once it has one, and in neither while the caller holds it.
    struct SStream {
        std::string strPath;
        std::vector<std::vector<uint8_t>> buffers;
        std::deque<uint32_t> queued;
        std::deque<SFilled> filled;
        bool bStreaming = false;
        bool bVanished = false;
        bool bDqbufEio = false;
    };

    // V4L2 name fields: zero-filled, the text cut to fit (a full-length name has no zero).
    static void CopyName(void* field, size_t size, const std::string& text) {
        std::memset(field, 0, size);
        std::memcpy(field, text.data(), std::min(size, text.size()));
    }
    // Sets errno and yields -1, the way a failed system call reports.
    static int Err(int e) {
        errno = e;
        return -1;
    }
    SStream* Stream(int fd) {
        auto it = m_fds.find(fd);
        return it == m_fds.end() ? nullptr : &it->second;
    }
    static const SFakeFormat* Format(const SFakeCamera& c, uint32_t fourcc) {
        for (auto& f : c.formats)
            if (f.nFourcc == fourcc) return &f;
        return nullptr;
    }
    static SFakeControl* Find(SFakeCamera& c, uint32_t id) {
        for (auto& k : c.controls)
            if (k.nId == id) return &k;
        return nullptr;
    }
    static void FillFormat(const SFakeCamera& c, v4l2_pix_format& pix) {
        pix = {};
        pix.width = c.nWidth;
        pix.height = c.nHeight;
        pix.pixelformat = c.nPixFmt;
        pix.field = V4L2_FIELD_NONE;
        // Everything but BGR24 is counted at two bytes a pixel. At 161 x 120 in BGR24 a row is 483
        // bytes and the picture 57960; with nPadding 1 they are 484 and 58080.
        const uint32_t bpp = c.nPixFmt == V4L2_PIX_FMT_BGR24 ? 3 : 2;
        pix.bytesperline = c.nWidth * bpp + c.nPadding;
        pix.sizeimage = pix.bytesperline * c.nHeight;
    }
    // One queued buffer of the streaming descriptor filled with frame k; false when none is
    // queued.
    bool Fill(int k, uint32_t flags, uint32_t shortBy) {
        // Serves the first descriptor, in number order, that is streaming and has a buffer queued,
        // which need not be the one being waited on when several stream.
        for (auto& [fd, s] : m_fds) {
            if (!s.bStreaming || s.queued.empty()) continue;
            const SFakeCamera& c = cameras.at(s.strPath);
            // The format is checked before the buffer leaves the queue, so a refused fill costs no
            // buffer.
            if (c.nPixFmt != V4L2_PIX_FMT_BGR24) return false;
            const uint32_t index = s.queued.front();
            s.queued.pop_front();
            v4l2_pix_format pix{};
            FillFormat(c, pix);
            std::vector<uint8_t>& buf = s.buffers[index];
            // Covers the padding too, so a reader that takes rows as width x 3 and ignores
            // bytesperline picks up 0xEE and drifts from the pattern.
            std::fill(buf.begin(), buf.end(), 0xEE);
            for (uint32_t y = 0; y < pix.height; ++y)
                for (uint32_t x = 0; x < pix.width; ++x) {
                    uint8_t* p = buf.data() + y * pix.bytesperline + x * 3;
                    p[0] = Blue(static_cast<int>(x));
                    p[1] = Green(static_cast<int>(y));
                    p[2] = static_cast<uint8_t>(k);
                }
            // A short frame differs only in the reported byte count; the buffer holds the full
            // pattern. At 640 x 480 without padding, one row less is 921600 - 1920 = 919680.
            s.filled.push_back({index, pix.sizeimage - shortBy * pix.bytesperline, flags});
            ++nFramesMade;
            return true;
        }
        return false;
    }

    std::map<int, SStream> m_fds;
    // Begins after 0, 1 and 2, the numbers of the standard streams.
    int m_nNextFd = 3;
    int m_nMapped = 0;
    // Counts waits that tried to make a frame, across all descriptors. The first gets 1, and only
    // the low 8 bits reach the picture.
    int m_nFrameNo = 0;
};
