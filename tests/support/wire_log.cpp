/*
 * Records the traffic of a fake device link for tests: every sent report and pause goes into one
 * mutex-guarded log in the order it happened, and reads are answered from scripted queues.
 * RecordingTransport lists and opens fake devices; each open yields a RecordingHandle that writes
 * into the shared log, reads from the transport's queues and keeps the transport's open-handle
 * count, so the transport must outlive its handles. RecordingPacer logs pauses in place of
 * sleeping.
 */
#include "tests/support/wire_log.h"

#include <cstdio>

#include "device/usb_hardware.h"

namespace veltra::testing {

void WireLog::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

void WireLog::addSent(const Report& r) {
    std::lock_guard lock(mutex_);
    // The line and the report are added under one lock, so each send lands in both lists together.
    lines_.push_back("> " + hexReport(r));
    sent_.push_back(r);
}

std::vector<std::string> WireLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<Report> WireLog::sentReports() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void WireLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    sent_.clear();
}

std::string hexReport(const Report& r) {
    std::string out;
    // Four chars hold a space, two hex digits and the terminator; the first byte has no leading
    // space, so bytes 0x00, 0xaa give "00 aa".
    char byte[4];
    for (std::size_t i = 0; i < r.size(); ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", r[i]);
        out += byte;
    }
    return out;
}

Report report(std::initializer_list<std::uint8_t> bytesFrom1) {
    // Byte 0 stays 0; report({0xAA, 0x55, 0x21}) sets bytes 1 to 3 and leaves the rest zero.
    Report r{};
    std::size_t i = 1;
    for (std::uint8_t b : bytesFrom1) r[i++] = b;
    return r;
}

void RecordingPacer::pause(Millis duration) {
    log_.add("pause " + std::to_string(duration.count()));
}

namespace {
// Each char becomes one char16_t with the same value, which keeps ASCII text unchanged.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

FakeDevice testerDevice(const std::string& path) {
    FakeDevice d;
    d.info.path = path;
    d.info.vendorId = kTesterVendorId;
    d.info.productId = kTesterProductId;
    d.info.manufacturer = widen(kTesterManufacturer);
    d.info.product = widen(kTesterProduct);
    return d;
}

class RecordingHandle final : public HidHandle {
public:
    RecordingHandle(RecordingTransport& transport, FakeDevice device)
        : transport_(transport), device_(std::move(device)) {}
    // Pairs with the increment in open(), so openHandles() counts only handles still alive.
    ~RecordingHandle() override {
        std::lock_guard lock(transport_.mutex_);
        --transport_.openHandles_;
    }
    const std::string& path() const override { return device_.info.path; }
    bool attributes(std::uint16_t& vid, std::uint16_t& pid) override {
        vid = device_.info.vendorId;
        pid = device_.info.productId;
        return device_.attributesReadable;
    }
    bool manufacturerString(std::u16string& text) override {
        text = device_.info.manufacturer;
        return device_.stringsReadable;
    }
    bool productString(std::u16string& text) override {
        text = device_.info.product;
        return device_.stringsReadable;
    }
    bool write(const Report& r) override {
        transport_.log_.addSent(r);
        return true;
    }
    int read(Payload& payload, int timeoutMs) override {
        std::lock_guard lock(transport_.mutex_);
        // Late replies are served first and are taken even by a zero-timeout poll.
        if (!transport_.lateReplies_.empty()) {
            payload = transport_.lateReplies_.front();
            transport_.lateReplies_.pop_front();
            return static_cast<int>(payload.size());
        }
        if (timeoutMs == 0) return 0;  // a poll: nothing is waiting
        // A waiting read with nothing scripted logs "timeout" and returns 0 bytes.
        if (transport_.replies_.empty()) {
            transport_.log_.add("timeout");
            return 0;
        }
        payload = transport_.replies_.front();
        transport_.replies_.pop_front();
        return static_cast<int>(payload.size());
    }

private:
    RecordingTransport& transport_;
    FakeDevice device_;
};

void RecordingTransport::addDevice(FakeDevice device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

void RecordingTransport::queueReply(const Payload& payload) {
    std::lock_guard lock(mutex_);
    replies_.push_back(payload);
}

void RecordingTransport::queueLateReply(const Payload& payload) {
    std::lock_guard lock(mutex_);
    lateReplies_.push_back(payload);
}

int RecordingTransport::openHandles() const {
    std::lock_guard lock(mutex_);
    return openHandles_;
}

std::vector<std::string> RecordingTransport::openedPaths() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<HidDeviceInfo> RecordingTransport::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<HidDeviceInfo> list;
    for (const auto& d : devices_) list.push_back(d.info);
    return list;
}

std::unique_ptr<HidHandle> RecordingTransport::open(const std::string& path, OpenStatus& status) {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (d.info.path != path) continue;
        // The path is recorded even when the open then fails, so openedPaths() lists every attempt
        // on a known device; unknown paths are not recorded.
        opened_.push_back(path);
        if (!d.openable) {
            status = d.failure;
            return nullptr;
        }
        status = OpenStatus::Ok;
        ++openHandles_;
        // The handle keeps its own copy of the device, so devices added later do not affect it.
        return std::make_unique<RecordingHandle>(*this, d);
    }
    status = OpenStatus::NotFound;
    return nullptr;
}

}  // namespace veltra::testing
