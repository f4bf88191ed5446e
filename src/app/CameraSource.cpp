#include "CameraSource.h"

#include "capture/CaptureWnd.h"

std::unique_ptr<CFrameSource> OpenCamera(const std::string& path) {
    auto camera = std::make_unique<CCaptureWnd>();
    camera->SetDevicePath(path.empty() ? CCaptureWnd::kDefaultDevice : path);
    // A camera that cannot be set up stays not ready: the view shows its not-ready text.
    camera->Create();
    return camera;
}
