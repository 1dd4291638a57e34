#pragma once
// --trace: one line per report, "> " for sent and "< " for received, then all 65
// bytes as lower-case hex separated by single spaces.

#include <iosfwd>
#include <mutex>

#include "device/usb_hardware.h"

namespace veltra::cli {

class TracePrinter final : public ReportObserver {
public:
    explicit TracePrinter(std::ostream& out) : out_(out) {}
    void onReport(Direction direction, const Report& report) override;

private:
    std::mutex mutex_;
    std::ostream& out_;
};

}  // namespace veltra::cli
