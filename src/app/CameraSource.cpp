#include "CameraSource.h"

#include "capture/FrameSource.h"

namespace {
// Stands in until a camera is wired: never ready, so the view shows its not-ready text.
class CNoCamera : public CFrameSource {
public:
    bool IsReady() const override { return false; }
    const BITMAPINFOHEADER* GetFrame() override { return nullptr; }
    CSize GetFrameSize() const override { return {}; }
};
}  // namespace

std::unique_ptr<CFrameSource> OpenCamera(const std::string& path) {
    (void)path;
    return std::make_unique<CNoCamera>();
}
