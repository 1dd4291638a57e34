#pragma once
// Does something the moment the channel is about to send a chosen command:
// the count-th header of that code. Unplugging the simulated tester there
// sends that command and every one after it into nothing, as a cable pulled
// mid-way does; making it drop its replies there is a tester falling silent.
// Set it as the channel's observer; it may be called on any thread (under the
// channel's transport lock).

#include <atomic>
#include <cstdint>
#include <functional>

#include "device/usb_hardware.h"

namespace veltra::testing {

class AtCommand final : public ReportObserver {
public:
    AtCommand(std::uint8_t code, int count, std::function<void()> act)
        : code_(code), count_(count), act_(std::move(act)) {}

    void onReport(Direction direction, const Report& report) override {
        if (direction != Direction::Sent || report[1] != 0xAA || report[2] != 0x55) return;
        if (report[3] != code_ || ++seen_ != count_) return;
        acted_ = true;
        act_();
    }
    bool acted() const { return acted_.load(); }

private:
    std::uint8_t code_;
    int count_;
    std::function<void()> act_;
    std::atomic<int> seen_{0};
    std::atomic<bool> acted_{false};
};

}  // namespace veltra::testing
