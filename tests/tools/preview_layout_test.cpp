#include "tools/camera/preview_layout.h"

#include <gtest/gtest.h>

namespace veltra::camera {
namespace {

TEST(PreviewLayout, FollowsTheWindowRectangle) {
    const struct {
        WindowRectInClient window;
        int clientWidth, clientHeight;
        PixelRect preview;
    } cases[] = {
        // A framed window: 8-pixel borders and a 31-pixel title bar.
        {{-8, -31, 431, 374}, 423, 366, {12, 44, 401, 314}},
        {{-8, -31, 808, 608}, 800, 600, {12, 44, 778, 548}},
        // Without decorations the rule would reach past the client area.
        {{0, 0, 423, 366}, 423, 366, {20, 75, 393, 283}},
        {{0, 0, 900, 500}, 900, 500, {20, 75, 870, 417}},
        // Too small for a preview.
        {{0, 0, 15, 60}, 15, 60, {20, 75, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(previewFrameRect(c.window, c.clientWidth, c.clientHeight), c.preview)
            << c.window.left << "," << c.window.top << "," << c.window.right << ","
            << c.window.bottom;
    }
}

}  // namespace
}  // namespace veltra::camera
