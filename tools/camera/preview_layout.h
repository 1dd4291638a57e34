#pragma once
// Where the camera window puts its preview frame when its size changes: from
// the window's outer rectangle in client coordinates (left and top are minus
// the frame and title bar, right and bottom past the client area by the
// frame), x = left + 20, y = top + 75, width right - 30, height bottom - 60.
// Without window decorations (or before the window manager told them) the
// rule would run the frame past the client area, so it is kept inside it.

namespace veltra::camera {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

struct WindowRectInClient {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

PixelRect previewFrameRect(const WindowRectInClient& window, int clientWidth, int clientHeight);

}  // namespace veltra::camera
