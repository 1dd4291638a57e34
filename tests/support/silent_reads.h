#pragma once
// Another transport (the simulated bus) whose tester can be made to fall
// silent: it still hears every report, but a read that waits for a reply then
// waits its whole time-out and finds nothing, deaf to any stop, as a hidraw
// read without slices would. Counts the reads that waited, and those a stopped
// thread started (see StopScope).

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_transport.h"
#include "device/pacer.h"

namespace veltra::testing {

class SilentReads final : public HidTransport {
public:
    explicit SilentReads(HidTransport& inner) : inner_(inner) {}

    void setSilent(bool silent) { state_->silent.store(silent); }
    // Reads that waited out their time-out while silent.
    int silentReads() const { return state_->silentReads.load(); }
    // Reads that began waiting for a reply on a thread whose stop was requested.
    int readsAfterStop() const { return state_->readsAfterStop.load(); }

    std::vector<HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override {
        std::unique_ptr<HidHandle> handle = inner_.open(path, status);
        if (!handle) return nullptr;
        return std::make_unique<Handle>(std::move(handle), state_);
    }

private:
    struct State {
        std::atomic<bool> silent{false};
        std::atomic<int> silentReads{0};
        std::atomic<int> readsAfterStop{0};
    };

    class Handle final : public HidHandle {
    public:
        Handle(std::unique_ptr<HidHandle> inner, std::shared_ptr<State> state)
            : inner_(std::move(inner)), state_(std::move(state)) {}
        const std::string& path() const override { return inner_->path(); }
        bool attributes(std::uint16_t& v, std::uint16_t& p) override {
            return inner_->attributes(v, p);
        }
        bool manufacturerString(std::u16string& t) override {
            return inner_->manufacturerString(t);
        }
        bool productString(std::u16string& t) override { return inner_->productString(t); }
        bool write(const Report& report) override { return inner_->write(report); }
        int read(Payload& payload, int timeoutMs) override {
            if (timeoutMs > 0 && StopScope::current().stop_requested()) {
                state_->readsAfterStop.fetch_add(1);
            }
            if (!state_->silent.load()) return inner_->read(payload, timeoutMs);
            if (timeoutMs <= 0) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            state_->silentReads.fetch_add(1);
            return 0;
        }

    private:
        std::unique_ptr<HidHandle> inner_;
        std::shared_ptr<State> state_;
    };

    HidTransport& inner_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace veltra::testing
