#pragma once
// A transport in front of another that loses chosen replies, as a bad cable
// would: lose(code, argument) is asked for every reply that came, with the
// command code of the last header sent and the first byte of the report after
// it (the register of a register read), and a reply it chooses reads as a
// time-out. It is asked on the thread that reads: a choice that counts keeps
// its counts atomic.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_transport.h"

namespace veltra::testing {

class LossyTransport final : public HidTransport {
public:
    using Choice = std::function<bool(std::uint8_t code, std::uint8_t argument)>;

    LossyTransport(HidTransport& inner, Choice lose) : inner_(inner), lose_(std::move(lose)) {}

    // Loses the first count replies.
    static Choice first(int count) {
        return [count](std::uint8_t, std::uint8_t) mutable { return count-- > 0; };
    }

    std::vector<HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override {
        auto handle = inner_.open(path, status);
        if (!handle) return nullptr;
        return std::make_unique<Handle>(std::move(handle), lose_);
    }

private:
    // Reports of two commands never interleave (the channel's transport lock),
    // so the handle needs no lock of its own.
    class Handle final : public HidHandle {
    public:
        Handle(std::unique_ptr<HidHandle> inner, Choice& lose)
            : inner_(std::move(inner)), lose_(lose) {}
        const std::string& path() const override { return inner_->path(); }
        bool attributes(std::uint16_t& v, std::uint16_t& p) override {
            return inner_->attributes(v, p);
        }
        bool manufacturerString(std::u16string& t) override {
            return inner_->manufacturerString(t);
        }
        bool productString(std::u16string& t) override { return inner_->productString(t); }
        bool write(const Report& report) override {
            const bool header = report[1] == 0xAA && report[2] == 0x55;
            if (header) {
                code_ = report[3];
                argument_ = 0;
            } else if (afterHeader_) {
                argument_ = report[1];
            }
            afterHeader_ = header;
            return inner_->write(report);
        }
        int read(Payload& payload, int timeoutMs) override {
            const int n = inner_->read(payload, timeoutMs);
            if (n > 0 && lose_ && lose_(code_, argument_)) return 0;
            return n;
        }

    private:
        std::unique_ptr<HidHandle> inner_;
        Choice& lose_;
        std::uint8_t code_ = 0;
        std::uint8_t argument_ = 0;
        bool afterHeader_ = false;
    };

    HidTransport& inner_;
    Choice lose_;
};

}  // namespace veltra::testing
