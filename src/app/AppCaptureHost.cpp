/*
 * Answers the view's questions about its frame source for three concrete kinds: a V4L2 camera, an
 * INDI camera and the virtual stand. The kind is found by dynamic_cast, so a further kind needs
 * its own branch in the dialog, not-ready and status code. The Format and Source entry points
 * share ShowDialog, which reports whether something changed and passes a request for another kind
 * of camera to m_switchSource. That hand-over waits for the event loop, because the caller still
 * holds a reference to the current source. CameraTrouble words a V4L2 failure for both
 * NotReadyDetail and SourceStatus.
 */
#include "AppCaptureHost.h"

#include <cerrno>
#include <cmath>

#include "CaptureDialogs.h"
#include "SimCameraDlg.h"
#include "SimulatedStand.h"
#include "IndiSourceDlg.h"
#include "capture/CaptureWnd.h"
#include "capture/IndiCamera.h"

#include <QTimer>
#include "doc/TextFile.h"

namespace {

// Last line of the not-ready texts for V4L2 and INDI cameras, so it must make sense after either
// kind of error.
constexpr const char* kOtherWays =
    "File > Source... picks another camera; 'zonalyze --simulate' runs the virtual test stand.";

std::string Size(const CSize& s) { return std::to_string(s.cx) + " x " + std::to_string(s.cy); }

}  // namespace

// Builds up to three lines: the error, a hint picked by errno, and the other ways to get a
// picture. An errno outside the switch leaves the hint line out.
std::string CameraTrouble(const CCaptureWnd& camera) {
    std::string why = camera.LastError();
    // Besides naming the camera, this fallback keeps the text non-empty for back() on the next
    // line, which is undefined on an empty string.
    if (why.empty()) why = "The camera '" + camera.DevicePath() + "' is not set up";
    if (why.back() != '.') why += '.';
    std::string help;
    switch (camera.LastErrno()) {
    case EACCES:
    case EPERM:
        help = "This user may not use it: add the user to the group 'video' and log in again.";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        help = "No camera answers there: is it plugged in?";
        break;
    case EBUSY:
        help = "Another program is using the camera: close it, then choose the camera again.";
        break;
    default:
        break;
    }
    std::string text = why + "\n";
    if (!help.empty()) text += help + "\n";
    return text + kOtherWays;
}

// The camera's own dialogs, or the virtual camera's: Format picks the size, Source the rest.
bool CAppCaptureHost::ShowDialog(CFrameSource& source, QWidget* parent, bool format) {
    // Stays empty unless a V4L2 or INDI Source dialog ended with a pick of another kind; the other
    // branches return before the hand-over below.
    std::string requested;
    bool changed = false;
    if (auto* camera = dynamic_cast<CCaptureWnd*>(&source)) {
        if (format) return ShowCaptureFormatDialog(*camera, parent);
        CCaptureSourceDlg dlg(*camera, parent);
        dlg.exec();
        changed = dlg.Changed();
        requested = dlg.RequestedSource();
    } else if (auto* indi = dynamic_cast<CIndiCamera*>(&source)) {
        if (format) return false;  // the driver's frame is the format
        CIndiSourceDlg dlg(*indi, parent);
        dlg.exec();
        changed = dlg.Changed();
        requested = dlg.RequestedSource();
    } else if (auto* stand = dynamic_cast<CSimulatedStand*>(&source)) {
        CSimCameraDlg dialog(*stand, format ? CSimCameraDlg::EPage::Format : CSimCameraDlg::EPage::Source,
                             parent);
        dialog.exec();
        return dialog.Changed();
    }
    // The source is replaced only after its dialog is gone and the caller let go of it.
    if (!requested.empty() && m_switchSource) {
        // The callback and the id are captured by copy because the timer fires after this function
        // has returned and its locals are gone. Nothing of this host is captured, so the switch
        // does not depend on it still existing.
        auto sw = m_switchSource;
        QTimer::singleShot(0, [sw, requested] { sw(requested); });
    }
    return changed;
}

bool CAppCaptureHost::ShowFormatDialog(CFrameSource& source, QWidget* parent) {
    return ShowDialog(source, parent, true);
}

bool CAppCaptureHost::ShowSourceDialog(CFrameSource& source, QWidget* parent) {
    return ShowDialog(source, parent, false);
}

// V4L2 and INDI cameras qualify even when not ready, since choosing another one is the way out of
// that state; other sources must be ready.
bool CAppCaptureHost::CanChooseSource(const CFrameSource& source) const {
    // The camera's Source dialog lists the machine's cameras whether or not one is open.
    return dynamic_cast<const CCaptureWnd*>(&source) != nullptr ||
           dynamic_cast<const CIndiCamera*>(&source) != nullptr || source.IsReady();
}

// An empty string means there is nothing to explain: no source, a ready one, or a kind not known
// here.
std::string CAppCaptureHost::NotReadyDetail(const CFrameSource* source) const {
    if (!source || source->IsReady()) return {};
    if (const auto* camera = dynamic_cast<const CCaptureWnd*>(source)) return CameraTrouble(*camera);
    if (const auto* stand = dynamic_cast<const CSimulatedStand*>(source))
        return "The virtual test stand's camera: " + stand->Error();
    // Failure() takes precedence; LastError() is used when it is empty.
    if (const auto* indi = dynamic_cast<const CIndiCamera*>(source))
        return (indi->Failure().empty() ? indi->LastError() : indi->Failure()) + "\n" + kOtherWays;
    return {};
}

// Both ok and why may be null. Text in *why does not by itself mean failure: a V4L2 camera with
// automatics on sets *ok to true and still fills *why.
std::string CAppCaptureHost::SourceStatus(const CFrameSource* source, bool* ok, std::string* why) {
    if (ok) *ok = source && source->IsReady();
    if (why) why->clear();
    if (!source) return "Camera: none";
    if (const auto* stand = dynamic_cast<const CSimulatedStand*>(source)) {
        if (!stand->IsReady()) {
            if (why) *why = stand->Error();
            return "Camera: virtual, not ready";
        }
        return "Camera: virtual, " + Size(stand->GetFrameSize());
    }
    if (const auto* indi = dynamic_cast<const CIndiCamera*>(source)) {
        const std::string name = "Camera: " + indi->Address().Text();
        if (!indi->IsReady()) {
            if (why) *why = indi->Failure().empty() ? indi->LastError() : indi->Failure();
            return name + " not ready";
        }
        std::string text = name + ", " + Size(indi->GetFrameSize());
        // The bit depth and the window's description appear just for raw frames deeper than 8
        // bits.
        if (const auto raw = indi->LastRawFrame(); raw && raw->nBitPix > 8)
            text += ", " + std::to_string(raw->nBitPix) + "-bit: " + indi->Window().Describe();
        return text;
    }
    if (const auto* camera = dynamic_cast<const CCaptureWnd*>(source)) {
        if (!camera->IsReady()) {
            if (why) *why = CameraTrouble(*camera);
            return "Camera: " + camera->DevicePath() + " not ready";
        }
        std::string text = "Camera: " + camera->DevicePath() + ", " + Size(camera->GetFrameSize());
        // Both parts must be positive because the numerator becomes the divisor. The interval is
        // seconds per frame, so 1/30 gives 30 fps.
        if (const auto i = camera->FrameInterval(); i && i->nNumerator > 0 && i->nDenominator > 0) {
            const double fps = static_cast<double>(i->nDenominator) / i->nNumerator;
            // A rate within 0.05 of a whole number is shown as that number: 1001/30000 s is 29.97
            // fps and reads "30", while 2/15 s is 7.5 fps and goes to FormatFixed.
            text += ", " + (std::fabs(fps - std::round(fps)) < 0.05 ? std::to_string(std::lround(fps))
                                                                   : FormatFixed(fps, 1)) +
                    " fps";
        }
        // A camera running with automatics changes the brightness behind the test's back.
        const auto on = camera->AutomaticsOn();
        if (!on.empty()) {
            // Still ready to measure: the warning comes when a test starts.
            std::string list;
            for (const std::string& n : on) list += (list.empty() ? "" : ", ") + n;
            if (why) *why = "Not locked: " + list + ". File > Source... fixes the exposure.";
            text += ", automatic exposure on";
        }
        return text;
    }
    return source->IsReady() ? "Camera: " + Size(source->GetFrameSize()) : "Camera: not ready";
}
