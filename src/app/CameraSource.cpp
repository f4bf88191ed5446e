#include "CameraSource.h"

#include "capture/CaptureWnd.h"
#include "capture/IndiCamera.h"

std::unique_ptr<CFrameSource> OpenCamera(const std::string& path) {
    if (const auto address = ParseIndiAddress(path)) {
        auto camera = std::make_unique<CIndiCamera>(*address);
        camera->Create();  // not ready on failure, with the reason for the status bar
        return camera;
    }
    auto camera = std::make_unique<CCaptureWnd>();
    camera->SetDevicePath(path.empty() ? CCaptureWnd::kDefaultDevice : path);
    // A camera that cannot be set up stays not ready: the view shows its not-ready text.
    camera->Create();
    return camera;
}
