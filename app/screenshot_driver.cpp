#include "app/screenshot_driver.h"

#include <QPixmap>

#include "app/main_window.h"
#include "display/color_bar.h"

namespace veltra {

namespace {
constexpr int kPollMs = 100;
// Verdicts must have stood for this many polls: the first cycle's values are in
// and judged, and the picture is not caught mid-load.
constexpr int kSettledPolls = 10;
}  // namespace

ScreenshotDriver::ScreenshotDriver(CVeltraconductPlusDlgDlg& window, QString path, int timeoutMs)
    : window_(window), path_(std::move(path)), remainingMs_(timeoutMs) {
    connect(&timer_, &QTimer::timeout, this, &ScreenshotDriver::poll);
    timer_.start(kPollMs);
}

void ScreenshotDriver::poll() {
    remainingMs_ -= kPollMs;
    const ChannelState& state = window_.grid().state();
    const int rows = state.rows();
    const int cols = state.cols();
    // Every head in use has had raw values (a fresh record reads all zeros).
    bool measured = rows > 0 && cols > 0 && window_.session().acquiring() != DeviceFamily::Unknown;
    for (int r = 0; measured && r < rows; ++r) {
        for (int c = 0; measured && c < cols; ++c) {
            const BoardRecord head = state.snapshot(r, c);
            measured = head.rawData != ChannelValues{};
        }
    }
    settledTicks_ = measured ? settledTicks_ + 1 : 0;
    if (settledTicks_ >= kSettledPolls) {
        timer_.stop();
        emit finished(window_.grab().save(path_));
    } else if (remainingMs_ <= 0) {
        timer_.stop();
        timedOut_ = true;
        emit finished(false);
    }
}

}  // namespace veltra
