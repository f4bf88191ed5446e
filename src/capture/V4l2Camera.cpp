/*
 * Queries and sets up a V4L2 camera: its pixel formats, frame sizes, frame intervals and controls,
 * and the automatics that would alter a frame's brightness. Requests on the open camera pass
 * through Ioctl, which adds the file descriptor and fails when there is none, so a closed camera
 * gives empty lists and nullopt. EnumControls finds the control ids and has QueryControl read each
 * one again with its value and menu. The exposure methods run one table of automatics through
 * QueryControl, and SetFixedExposure also writes with SetControl. ListDevices needs no open
 * camera, as it opens and closes each node itself.
 */
#include "V4l2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Drivers answer the enumerations until EINVAL; these bounds only stop a broken one that never
// does, or that claims a menu of billions of entries.
constexpr uint32_t kMaxEnumEntries = 256;
constexpr int64_t kMaxMenuRange = 1024;
constexpr int kMaxControls = 1024;

// V4L2's fixed-size name fields need not end in a zero byte.
// (A pointer and a length: QUERYMENU's name sits in a packed union no reference may bind to.)
std::string FieldText(const void* field, size_t size) {
    // strnlen stops at the first zero byte or at size, so a name that fills its whole field is
    // read without running past it.
    const char* p = static_cast<const char*>(field);
    return std::string(p, strnlen(p, size));
}

std::string ErrorText(int err) { return std::strerror(err); }

// These names are placeholders: EnumControls replaces one when the driver reports a class entry
// with a name of its own.
std::string ClassName(uint32_t ctrlClass) {
    switch (ctrlClass) {
        case V4L2_CTRL_CLASS_USER: return "User Controls";
        case V4L2_CTRL_CLASS_CAMERA: return "Camera Controls";
        default: return "Controls";
    }
}

// The types whose value fits the 32-bit field of VIDIOC_G_CTRL. Strings and 64-bit integers don't
// fit it, and a button has no value to read.
bool FitsInt32(uint32_t type) {
    switch (type) {
        case V4L2_CTRL_TYPE_INTEGER:
        case V4L2_CTRL_TYPE_BOOLEAN:
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
        case V4L2_CTRL_TYPE_BITMASK:
            return true;
        default:
            return false;
    }
}

// The automatics that change a frame's brightness behind the test's back, each with the value
// that switches it off. Manual exposure holds the exposure time the user set.
struct SAutomatic {
    uint32_t nId;
    // Not simply zero for each entry: V4L2_EXPOSURE_AUTO is 0 and V4L2_EXPOSURE_MANUAL is 1.
    int32_t nFixed;
};
constexpr SAutomatic kAutomatics[] = {
    {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
    {V4L2_CID_AUTOGAIN, 0},
    {V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {V4L2_CID_AUTO_N_PRESET_WHITE_BALANCE, V4L2_WHITE_BALANCE_MANUAL},
    {V4L2_CID_AUTOBRIGHTNESS, 0},
    // With priority on, a UVC camera may stretch the exposure past the frame interval when the
    // light drops, so the frame rate would change the brightness: off, the rate is held and
    // the exposure stays what the user set.
    {V4L2_CID_EXPOSURE_AUTO_PRIORITY, 0},
};

}  // namespace

// Works on the flags as they were when the control was queried. Drivers may change them when
// another control is set, for instance an exposure time that is inactive while automatic exposure
// runs, so query again after such a change.
bool SCameraControl::Disabled() const {
    return (nFlags & (V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_READ_ONLY |
                      V4L2_CTRL_FLAG_GRABBED | V4L2_CTRL_FLAG_DISABLED)) != 0;
}

// Judges the type alone; whether the control accepts a change at the moment is Disabled's answer.
// A bitmask is not editable here although its value is read.
bool SCameraControl::Editable() const {
    switch (nType) {
        case V4L2_CTRL_TYPE_INTEGER:
        case V4L2_CTRL_TYPE_BOOLEAN:
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
        case V4L2_CTRL_TYPE_BUTTON:
            return true;
        default:
            return false;
    }
}

std::string FourccText(uint32_t fourcc) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        // The first character sits in the lowest byte: 0x56595559 gives 59 55 59 56 in hex,
        // "YUYV". A byte outside printable ASCII becomes a dot, so the text is four characters
        // long whatever the code.
        const char c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
        s.push_back(c >= 0x20 && c < 0x7F ? c : '.');
    }
    return s;
}

int CV4l2Camera::Ioctl(unsigned long request, void* arg) const {
    if (m_fd < 0) {
        // Callers build their message from errno, so it has to be set here, where no system call
        // does it.
        errno = EBADF;
        return -1;
    }
    return m_device.Ioctl(m_fd, request, arg);
}

std::vector<SPixelFormat> CV4l2Camera::EnumFormats() const {
    std::vector<SPixelFormat> formats;
    for (uint32_t i = 0; i < kMaxEnumEntries; ++i) {
        // A fresh zeroed struct each round, because the driver writes its answer into it and V4L2
        // wants the reserved fields zero.
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(VIDIOC_ENUM_FMT, &d) != 0) break;
        SPixelFormat f;
        f.nFourcc = d.pixelformat;
        f.strDescription = FieldText(d.description, sizeof d.description);
        f.bCompressed = (d.flags & V4L2_FMT_FLAG_COMPRESSED) != 0;
        f.bEmulated = (d.flags & V4L2_FMT_FLAG_EMULATED) != 0;
        formats.push_back(std::move(f));
    }
    return formats;
}

SFrameSizes CV4l2Camera::EnumFrameSizes(uint32_t fourcc) const {
    SFrameSizes sizes;
    for (uint32_t i = 0; i < kMaxEnumEntries; ++i) {
        v4l2_frmsizeenum e{};
        e.index = i;
        e.pixel_format = fourcc;
        if (Ioctl(VIDIOC_ENUM_FRAMESIZES, &e) != 0) break;
        if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            if (e.discrete.width > 0 && e.discrete.height > 0)
                sizes.discrete.push_back({e.discrete.width, e.discrete.height});
            // An entry with a zero dimension is dropped, but the walk goes on to the next index.
            continue;
        }
        // A range is reported once, at index 0.
        if (i == 0 && e.stepwise.min_width > 0 && e.stepwise.min_height > 0 &&
            e.stepwise.max_width >= e.stepwise.min_width &&
            e.stepwise.max_height >= e.stepwise.min_height) {
            sizes.bStepwise = true;
            sizes.nMinWidth = e.stepwise.min_width;
            sizes.nMaxWidth = e.stepwise.max_width;
            // A reported step of 0 is stored as 1, so the step is never zero.
            sizes.nStepWidth = std::max<uint32_t>(e.stepwise.step_width, 1);
            sizes.nMinHeight = e.stepwise.min_height;
            sizes.nMaxHeight = e.stepwise.max_height;
            sizes.nStepHeight = std::max<uint32_t>(e.stepwise.step_height, 1);
        }
        break;
    }
    return sizes;
}

SFrameIntervals CV4l2Camera::EnumFrameIntervals(uint32_t fourcc, uint32_t width,
                                                uint32_t height) const {
    SFrameIntervals intervals;
    for (uint32_t i = 0; i < kMaxEnumEntries; ++i) {
        v4l2_frmivalenum e{};
        e.index = i;
        e.pixel_format = fourcc;
        e.width = width;
        e.height = height;
        if (Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &e) != 0) break;
        if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (e.discrete.numerator > 0 && e.discrete.denominator > 0)
                intervals.discrete.push_back({e.discrete.numerator, e.discrete.denominator});
            continue;
        }
        if (i == 0 && e.stepwise.min.numerator > 0 && e.stepwise.min.denominator > 0 &&
            e.stepwise.max.numerator > 0 && e.stepwise.max.denominator > 0) {
            intervals.bStepwise = true;
            // Intervals are seconds per frame, so the minimum is the fastest rate: 1/30 is 30
            // frames a second, 1/5 is 5.
            intervals.min = {e.stepwise.min.numerator, e.stepwise.min.denominator};
            intervals.max = {e.stepwise.max.numerator, e.stepwise.max.denominator};
            intervals.step = {e.stepwise.step.numerator, e.stepwise.step.denominator};
        }
        break;
    }
    return intervals;
}

std::optional<SFrameInterval> CV4l2Camera::GetFrameInterval() const {
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_PARM, &p) != 0) return std::nullopt;
    // Without this capability flag the driver does not support timeperframe, and its contents mean
    // nothing.
    if (!(p.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) return std::nullopt;
    const v4l2_fract& t = p.parm.capture.timeperframe;
    if (t.numerator == 0 || t.denominator == 0) return std::nullopt;
    return SFrameInterval{t.numerator, t.denominator};
}

bool CV4l2Camera::SetFrameInterval(const SFrameInterval& interval, std::string* error) const {
    if (interval.nNumerator == 0 || interval.nDenominator == 0) {
        if (error) *error = "Invalid frame interval.";
        return false;
    }
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    p.parm.capture.timeperframe.numerator = interval.nNumerator;
    p.parm.capture.timeperframe.denominator = interval.nDenominator;
    if (Ioctl(VIDIOC_S_PARM, &p) != 0) {
        if (error) *error = "Failed to set the frame rate: " + ErrorText(errno);
        return false;
    }
    // True means the driver took the request, not that it kept the exact value: V4L2 lets it
    // choose another interval. GetFrameInterval reads what is in force.
    return true;
}

namespace {

SCameraControl FromQuery(const v4l2_queryctrl& q) {
    SCameraControl c;
    c.nId = q.id;
    c.nType = q.type;
    c.strName = FieldText(q.name, sizeof q.name);
    c.nMinimum = q.minimum;
    c.nMaximum = q.maximum;
    c.nStep = q.step > 0 ? q.step : 1;
    c.nDefault = q.default_value;
    c.nFlags = q.flags;
    return c;
}

}  // namespace

std::optional<SCameraControl> CV4l2Camera::QueryControl(uint32_t id) const {
    v4l2_queryctrl q{};
    q.id = id;
    // An answer for another id counts as no answer, so the caller never gets a different control
    // from the one it asked for.
    if (Ioctl(VIDIOC_QUERYCTRL, &q) != 0 || q.id != id) return std::nullopt;
    if (q.type == V4L2_CTRL_TYPE_CTRL_CLASS) return std::nullopt;
    SCameraControl c = FromQuery(q);
    // The value stays empty for a write-only control, a type that does not fit, or a failed read;
    // the control itself is still returned.
    if (FitsInt32(c.nType) && !(c.nFlags & V4L2_CTRL_FLAG_WRITE_ONLY)) c.value = GetControl(id);
    if (c.nType == V4L2_CTRL_TYPE_MENU || c.nType == V4L2_CTRL_TYPE_INTEGER_MENU) {
        const int64_t lo = std::max<int64_t>(c.nMinimum, 0);
        // Caps the number of queries: a menu claiming 0..5000 is asked for 0..1023. The 64-bit
        // arithmetic keeps the sum and the loop counter from overflowing near the 32-bit limits.
        const int64_t hi = std::min<int64_t>(c.nMaximum, lo + kMaxMenuRange - 1);
        for (int64_t i = lo; i <= hi; ++i) {
            v4l2_querymenu m{};
            m.id = id;
            m.index = static_cast<uint32_t>(i);
            // Menus may have holes: an index the driver refuses is simply not offered.
            if (Ioctl(VIDIOC_QUERYMENU, &m) != 0) continue;
            SMenuEntry e;
            e.nIndex = m.index;
            // The name and the value share a union in v4l2_querymenu, and the control's type tells
            // which one the driver filled.
            e.strName = c.nType == V4L2_CTRL_TYPE_MENU ? FieldText(m.name, sizeof m.name)
                                                       : std::to_string(m.value);
            c.menu.push_back(std::move(e));
        }
    }
    return c;
}

std::vector<SControlClass> CV4l2Camera::EnumControls() const {
    std::vector<SControlClass> classes;
    // Finds the group of a class or appends it, so groups keep the order in which they were first
    // met. The reference is good only until the next append, which may move the vector's elements.
    auto groupOf = [&classes](uint32_t ctrlClass) -> SControlClass& {
        for (auto& g : classes)
            if (g.nClass == ctrlClass) return g;
        classes.push_back({ctrlClass, ClassName(ctrlClass), {}});
        return classes.back();
    };
    auto add = [&](const v4l2_queryctrl& q) {
        if (q.flags & V4L2_CTRL_FLAG_DISABLED) return;
        if (q.type == V4L2_CTRL_TYPE_CTRL_CLASS) {
            const std::string name = FieldText(q.name, sizeof q.name);
            // Works whether the class entry comes before or after its controls, since the group is
            // renamed in place.
            if (!name.empty()) groupOf(V4L2_CTRL_ID2CLASS(q.id)).strName = name;
            return;
        }
        if (auto c = QueryControl(q.id)) groupOf(V4L2_CTRL_ID2CLASS(q.id)).controls.push_back(*c);
    };

    v4l2_queryctrl q{};
    // With this flag the driver returns the next control above the given id; with id 0 below it,
    // that is the first one.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    if (Ioctl(VIDIOC_QUERYCTRL, &q) == 0) {
        for (int n = 0; n < kMaxControls; ++n) {
            add(q);
            // Kept before q is cleared, both to ask for the successor and to check that the id has
            // grown.
            const uint32_t last = q.id;
            q = {};
            q.id = last | V4L2_CTRL_FLAG_NEXT_CTRL;
            // The walk ends with EINVAL; an id that does not advance would loop for ever.
            if (Ioctl(VIDIOC_QUERYCTRL, &q) != 0 || q.id <= last) break;
        }
    } else {
        // Old drivers without the walk: the user and camera ids one by one, then the private
        // ones until the first gap.
        auto probe = [&](uint32_t id) {
            // Returns true for any id the driver answers, even one that add leaves out as
            // disabled, so a disabled private control does not end the private walk.
            v4l2_queryctrl p{};
            p.id = id;
            if (Ioctl(VIDIOC_QUERYCTRL, &p) != 0) return false;
            add(p);
            return true;
        };
        for (uint32_t id = V4L2_CID_BASE; id < V4L2_CID_LASTP1; ++id) probe(id);
        for (uint32_t id = V4L2_CID_CAMERA_CLASS_BASE; id < V4L2_CID_CAMERA_CLASS_BASE + 64; ++id)
            probe(id);
        // The id advances only after a successful probe, so the first refusal ends the loop, after
        // 64 ids at the latest.
        for (uint32_t id = V4L2_CID_PRIVATE_BASE; id < V4L2_CID_PRIVATE_BASE + 64 && probe(id);)
            ++id;
    }
    // A class entry creates its group even if none of its controls could be listed; such headings
    // are removed.
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [](const SControlClass& g) { return g.controls.empty(); }),
                  classes.end());
    return classes;
}

std::optional<int32_t> CV4l2Camera::GetControl(uint32_t id) const {
    v4l2_control c{};
    c.id = id;
    if (Ioctl(VIDIOC_G_CTRL, &c) != 0) return std::nullopt;
    return c.value;
}

bool CV4l2Camera::SetControl(uint32_t id, int32_t value, std::string* error) const {
    v4l2_control c{};
    c.id = id;
    c.value = value;
    if (Ioctl(VIDIOC_S_CTRL, &c) == 0) return true;
    // Saved first, because the QueryControl below issues requests of its own that may overwrite
    // errno.
    const int err = errno;
    if (error) {
        const auto q = QueryControl(id);
        const std::string name = q ? q->strName : "control " + std::to_string(id);
        *error = "Failed to set '" + name + "': " + ErrorText(err);
    }
    return false;
}

bool CV4l2Camera::SetFixedExposure(std::string* report) const {
    bool any = false;
    bool allSet = true;
    std::string text;
    for (const SAutomatic& a : kAutomatics) {
        const auto c = QueryControl(a.nId);
        if (!c) continue;
        any = true;
        if (!text.empty()) text += "\n";
        // A control whose value could not be read is not taken as off; it goes on to be written.
        if (c->value && *c->value == a.nFixed) {
            text += c->strName + ": already off";
            continue;
        }
        std::string err;
        if (SetControl(a.nId, a.nFixed, &err)) {
            text += c->strName + ": switched off";
        } else {
            // A failure does not stop the loop, so the remaining automatics are still switched off
            // and the report has a line for each one found.
            allSet = false;
            text += err;
        }
    }
    if (!any) text = "The camera has no automatic exposure, gain or white balance.";
    if (report) *report = text;
    // False also when the camera has none of these controls; the report text tells that case from
    // a failed write.
    return any && allSet;
}

// Only a value that was read and differs from the fixed one counts as on. A camera without
// automatics therefore gives true here, while SetFixedExposure gives false; HasExposureAutomatics
// tells the two cases apart.
bool CV4l2Camera::ExposureFixed() const {
    for (const SAutomatic& a : kAutomatics) {
        const auto c = QueryControl(a.nId);
        if (c && c->value && *c->value != a.nFixed) return false;
    }
    return true;
}

std::vector<std::string> CV4l2Camera::AutomaticsOn() const {
    std::vector<std::string> on;
    for (const SAutomatic& a : kAutomatics) {
        const auto c = QueryControl(a.nId);
        // The same test as in ExposureFixed, so for unchanged controls the list is empty exactly
        // when that returns true.
        if (c && c->value && *c->value != a.nFixed) on.push_back(c->strName);
    }
    return on;
}

bool CV4l2Camera::HasExposureAutomatics() const {
    for (const SAutomatic& a : kAutomatics)
        if (QueryControl(a.nId)) return true;
    return false;
}

std::vector<SVideoDevice> CV4l2Camera::ListDevices(CV4l2Device& device) {
    std::vector<SVideoDevice> list;
    for (const std::string& path : device.DevicePaths()) {
        const int fd = device.Open(path, O_RDWR | O_NONBLOCK);
        // A node that cannot be opened is left out of the list without an error.
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (device.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            // A node's own capabilities, not those of the whole device it belongs to (a UVC
            // camera also has a metadata node that cannot capture frames).
            const uint32_t caps =
                (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            // Both bits are required, so a node that captures only through read() is not listed.
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
                list.push_back({path, FieldText(cap.card, sizeof cap.card)});
        }
        // Reached whether or not the capability query succeeded, so no descriptor stays open.
        device.Close(fd);
    }
    return list;
}
