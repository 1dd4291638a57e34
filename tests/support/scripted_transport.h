/*
 * Presents one fixed tester at the path kPath with the tester's IDs and strings. Each Handle
 * opened refers back to this transport, so all handles share one answer queue and one log of sent
 * reports, both under mutex_. A test scripts answers and inspects sent from its own thread while a
 * worker writes and reads through a handle.
 */
#pragma once
// A transport with one tester whose replies follow a script, one answer per
// read that waits for a reply: a whole reply, a reply cut short, or a
// time-out. Reads that only poll (the stale-reply drain) find nothing; a read
// with the script used up times out. Every report sent is kept, in order.

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_transport.h"
#include "device/usb_hardware.h"

namespace veltra::testing {

class ScriptedTransport final : public HidTransport {
public:
    struct Answer {
        Payload payload{};
        // A value below kPayloadSize delivers only that many bytes, making a reply cut short.
        int length = static_cast<int>(kPayloadSize);  // bytes delivered; 0 = time-out
    };
    static Answer whole(const Payload& payload) {
        return {payload, static_cast<int>(kPayloadSize)};
    }
    // Only the first length bytes of payload reach the reader; the rest read as zero.
    static Answer cutShort(const Payload& payload, int length) { return {payload, length}; }
    static Answer timeout() { return {Payload{}, 0}; }

    void script(const Answer& answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
    }
    // Returns a copy, so the test can inspect it while later writes go on.
    std::vector<Report> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void clearSent() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }
    // Headers sent with this command code.
    std::size_t commandsSent(std::uint8_t code) const {
        // A header carries 0xAA 0x55 at bytes 1 and 2 and the code at byte 3; the parameter report
        // after it is not counted.
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(
            sent_.begin(), sent_.end(),
            [code](const Report& r) { return r[1] == 0xAA && r[2] == 0x55 && r[3] == code; }));
    }

    std::vector<HidDeviceInfo> enumerate() override {
        HidDeviceInfo info;
        info.path = kPath;
        info.vendorId = kTesterVendorId;
        info.productId = kTesterProductId;
        info.manufacturer = widen(kTesterManufacturer);
        info.product = widen(kTesterProduct);
        return {info};
    }
    // Only the enumerated path opens; any other path gives NotFound and a null handle.
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override {
        if (path != kPath) {
            status = OpenStatus::NotFound;
            return nullptr;
        }
        status = OpenStatus::Ok;
        return std::make_unique<Handle>(*this);
    }

private:
    static constexpr const char* kPath = "scripted:0";

    // Each byte becomes one code unit of the same value, which is enough for ASCII names; going
    // through unsigned char keeps bytes above 127 from turning negative.
    static std::u16string widen(const char* text) {
        std::u16string out;
        for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
        return out;
    }

    class Handle final : public HidHandle {
    public:
        // The handle keeps a reference to the transport, so the transport must outlive every
        // handle it opens.
        explicit Handle(ScriptedTransport& t) : t_(t), path_(kPath) {}
        const std::string& path() const override { return path_; }
        bool attributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
            vendorId = kTesterVendorId;
            productId = kTesterProductId;
            return true;
        }
        bool manufacturerString(std::u16string& text) override {
            text = widen(kTesterManufacturer);
            return true;
        }
        bool productString(std::u16string& text) override {
            text = widen(kTesterProduct);
            return true;
        }
        // Writes always succeed and only record the report.
        bool write(const Report& report) override {
            std::lock_guard lock(t_.mutex_);
            t_.sent_.push_back(report);
            return true;
        }
        int read(Payload& payload, int timeoutMs) override {
            std::lock_guard lock(t_.mutex_);
            // A poll with a time-out of 0 or below never takes a scripted answer, so draining
            // stale replies cannot consume one; a waiting read with the script used up returns 0,
            // a time-out.
            if (timeoutMs <= 0 || t_.answers_.empty()) return 0;
            const Answer answer = t_.answers_.front();
            t_.answers_.pop_front();
            // Zeroing first means a cut-short answer of 10 bytes leaves bytes 10 onward at zero
            // rather than the caller's earlier contents.
            payload.fill(0);
            std::copy_n(answer.payload.begin(), answer.length, payload.begin());
            return answer.length;
        }

    private:
        ScriptedTransport& t_;
        std::string path_;
    };

    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<Report> sent_;
};

}  // namespace veltra::testing
