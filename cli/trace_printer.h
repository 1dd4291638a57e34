#pragma once
// --trace: one line per report, "> " for sent and "< " for received, then all 65
// bytes as lower-case hex separated by single spaces, then a comment column that
// names the report ("  # ReadRegister header", "  # ReadRegister reply").
// Scripts that read the hex can stop at the "  #".

#include <iosfwd>
#include <mutex>

#include "device/protocol.h"
#include "device/usb_hardware.h"

namespace veltra::cli {

class TracePrinter final : public ReportObserver {
public:
    explicit TracePrinter(std::ostream& out) : out_(out) {}
    void onReport(Direction direction, const Report& report) override;

private:
    std::string nameSent(const Report& report);
    std::string nameReceived();

    std::mutex mutex_;
    std::ostream& out_;
    CommandStream stream_;
    const CommandSpec* awaitingReply_ = nullptr;  // the last command sent, if it has a reply
};

}  // namespace veltra::cli
