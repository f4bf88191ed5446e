// The camera at a path as the view's frame source; not ready when it cannot be set up.
#pragma once

#include <memory>
#include <string>

class CFrameSource;

std::unique_ptr<CFrameSource> OpenCamera(const std::string& path);
