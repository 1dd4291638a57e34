#include "tools/camera/preview_layout.h"

#include <algorithm>

namespace veltra::camera {

namespace {
// What a framed window leaves below and beside the frame (its border width).
constexpr int kMargin = 8;
}  // namespace

PixelRect previewFrameRect(const WindowRectInClient& window, int clientWidth, int clientHeight) {
    PixelRect r{window.left + 20, window.top + 75, window.right - 30, window.bottom - 60};
    r.width = std::max(0, std::min(r.width, clientWidth - kMargin - r.x));
    r.height = std::max(0, std::min(r.height, clientHeight - kMargin - r.y));
    return r;
}

}  // namespace veltra::camera
