#pragma once
// Test doubles for the device link: a transport that records every report and
// pause in one ordered log and answers reads from a script, and a pacer that
// records pauses into the same log instead of sleeping.

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_transport.h"
#include "device/pacer.h"
#include "device/usb_hardware.h"

namespace veltra::testing {

// One line of the log: "> aa 55 21 00 ..." for a sent report (65 bytes, hex),
// "pause 20" for a pause, "< ..." for a reply delivered.
class WireLog {
public:
    void add(std::string line);
    void addSent(const Report& report);
    std::vector<std::string> lines() const;
    std::vector<Report> sentReports() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<Report> sent_;
};

// Logs the reports the channel sends (not the replies).
class SentObserver final : public ReportObserver {
public:
    explicit SentObserver(WireLog& log) : log_(log) {}
    void onReport(Direction direction, const Report& report) override {
        if (direction == Direction::Sent) log_.addSent(report);
    }

private:
    WireLog& log_;
};

std::string hexReport(const Report& report);
// Builds a report from a compact description: the listed bytes from byte 1 on,
// the rest 0. E.g. report({0xAA, 0x55, 0x21}).
Report report(std::initializer_list<std::uint8_t> bytesFrom1);

class RecordingPacer final : public Pacer {
public:
    explicit RecordingPacer(WireLog& log) : log_(log) {}
    void pause(Millis duration) override;

private:
    WireLog& log_;
};

// A fake device list. Each device has an identity and a queue of scripted
// replies; reads beyond the queue time out.
struct FakeDevice {
    HidDeviceInfo info;
    bool openable = true;
    OpenStatus failure = OpenStatus::Failed;
    bool attributesReadable = true;
    bool stringsReadable = true;
};

class RecordingTransport final : public HidTransport {
public:
    explicit RecordingTransport(WireLog& log) : log_(log) {}

    void addDevice(FakeDevice device);
    // A reply for the next read that waits (a command's ReadReply).
    void queueReply(const Payload& payload);
    // A reply already waiting in the pipe, as a reply that came after its
    // command's time-out: any read takes it, even one that does not wait.
    void queueLateReply(const Payload& payload);
    // Open handles right now (to check that non-matching ones were closed).
    int openHandles() const;
    std::vector<std::string> openedPaths() const;

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override;

private:
    friend class RecordingHandle;
    WireLog& log_;
    mutable std::mutex mutex_;
    std::vector<FakeDevice> devices_;
    std::deque<Payload> replies_;
    std::deque<Payload> lateReplies_;
    int openHandles_ = 0;
    std::vector<std::string> opened_;
};

// A standard tester identity for the fakes.
FakeDevice testerDevice(const std::string& path);

}  // namespace veltra::testing
