// The program's side of the view's capture questions: the camera's own Format and Source
// dialogs, the virtual camera's, and what to say when a source is not ready; for the status
// bar, the source in one line.
#pragma once

#include <functional>
#include <string>

#include "view/CaptureHost.h"

class CCaptureWnd;

class CAppCaptureHost : public CCaptureHost {
public:
    bool ShowFormatDialog(CFrameSource& source, QWidget* parent) override;
    bool ShowSourceDialog(CFrameSource& source, QWidget* parent) override;
    bool CanChooseSource(const CFrameSource& source) const override;
    std::string NotReadyDetail(const CFrameSource* source) const override;

    // "Camera: /dev/video0, 640 x 480, 30 fps", "Camera: virtual, 640 x 480",
    // "Camera: indi:CCD Simulator@localhost:7624, 1280 x 1024, 16-bit: ..." or
    // "Camera: /dev/video0 not ready"; ok is false while the source is not ready, and *why
    // says what went wrong then. A webcam with automatics on adds ", automatic exposure on",
    // *why naming the controls that are not locked.
    static std::string SourceStatus(const CFrameSource* source, bool* ok, std::string* why);

    // Where a camera of another kind chosen in a Source dialog goes (its id: a device path,
    // indi:..., virtual); the program sets it up once the dialog has closed.
    std::function<void(const std::string& id)> m_switchSource;

private:
    bool ShowDialog(CFrameSource& source, QWidget* parent, bool format);
};

// What a camera that could not be set up needs: why, in the words of its error, and what
// helps (the group 'video', plugging it in, closing the other program, the virtual stand).
std::string CameraTrouble(const CCaptureWnd& camera);
