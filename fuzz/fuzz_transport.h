#pragma once
// A tester played from the fuzz input, behind the same seams as the hidapi
// transport and the udev monitor: device listing, open handles, 65-byte
// reports, arrival and removal events, and pauses that never sleep.
//
// Underneath sits the simulated tester as the model of a tester that behaves:
// it receives every report that gets through and has a proper answer ready
// wherever the protocol has one. Each read that waits for a reply takes one
// control byte from the input, which decides what the program gets instead:
//
//   low 3 bits  what happens to the read
//   0           the model's answer (a time-out when it has none)
//   1           a reply from the input: a length byte (0..64), then that many bytes
//   2           the model's answer with one byte changed: index byte, value byte
//   3           time-out; the answer is lost
//   4           late: the answer (the model's, else 64 input bytes) arrives after
//               the time-out, (1 + the high 5 bits) times, visible to any next read
//   5           late, but arriving just after the next command's stale-reply
//               drain: the next waiting read takes it
//   6           read error (-1); the answer is lost
//   7           the tester vanishes: every handle dies (writes fail, reads -1)
//               and the event source reports its removal
//
// A used-up input answers properly. Writes fail after the tester vanished, and
// where the write-failure mask of the set-up says so (such a report never
// reaches the model). A RestartDevice that reaches the model takes the tester
// off the bus and brings it back: removal, then arrival.
//
// Each listing takes one byte: below 0x80 the tester alone; otherwise
// (byte & 3) devices, each described by one more byte (see describeDevice).

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/device_events.h"
#include "device/hid_transport.h"
#include "device/pacer.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/wire_checks.h"
#include "sim/event_channel.h"
#include "sim/simulated_tester.h"

namespace veltra::fuzz {

// Pauses return at once; the count shows that the protocol's pacing still runs.
class InstantPacer final : public Pacer {
public:
    void pause(Millis) override { pauses_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t pauses() const { return pauses_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> pauses_{0};
};

// The tester's set-up, read from the front of the input.
struct TesterSetup {
    std::unique_ptr<sim::SimulatedTester> model;
    std::uint64_t writeFailureMask = 0;  // write k fails when bit (k mod 64) is set

    // Byte 0: family and type spelling; byte 1: layout of a multi-board tester
    // (rows 1..8 low nibble, cols 1..8 high nibble); byte 2: trigger input;
    // byte 3: stalled panels; byte 4: number of patches, each 4 bytes (kind,
    // a, b, value) setting register 249 + a % 7 byte b % 64 (even kind) or
    // memory address a * 256 + b (odd kind); then, when the next byte is
    // non-zero, 8 bytes of write-failure mask.
    static TesterSetup read(FuzzInput& input);
};

class FuzzTester final : public HidTransport, public DeviceEventSource {
public:
    FuzzTester(FuzzInput& input, sim::SimulatedTester& model, WireChecks& checks,
               std::uint64_t writeFailureMask);
    ~FuzzTester() override;

    // HidTransport
    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override;

    // DeviceEventSource
    int fd() const override { return events_.fd(); }
    std::vector<DeviceEvent> drain() override { return events_.drain(); }

    // The tester comes back (after it vanished): an arrival event.
    void replug();
    bool present() const;
    int openHandles() const;
    // Path of the device a correct search keeps from the last listing.
    std::optional<std::string> firstMatch() const;

    // Called by the handles (generation() while open() holds the lock).
    bool write(std::uint64_t generation, const std::string& path, const Report& report);
    int read(std::uint64_t generation, const std::string& path, Payload& payload, int timeoutMs);
    std::uint64_t generation() const;
    void handleClosed();

private:
    struct Device {
        HidDeviceInfo info;
        bool tester = false;  // answered by the model
        bool openable = true;
        OpenStatus failure = OpenStatus::Failed;
        bool attributesReadable = true;
        bool stringsReadable = true;
    };
    Device describeDevice(std::size_t index);
    std::u16string inputString();
    void vanish(const std::string& path);  // caller holds mutex_
    int deliver(const Payload& reply, int count, Payload& payload);

    mutable std::mutex mutex_;
    FuzzInput& input_;
    sim::SimulatedTester& model_;
    WireChecks& checks_;
    std::uint64_t writeFailureMask_;
    std::uint64_t writes_ = 0;
    std::uint64_t generation_ = 0;  // handles of an older generation are dead
    bool present_ = true;
    std::vector<Device> devices_;  // the last listing
    int openHandles_ = 0;
    std::optional<Payload> answer_;  // the model's answer to the last command
    std::deque<Payload> lateAnyRead_;
    std::deque<Payload> lateNextWait_;
    sim::EventChannel events_;
};

}  // namespace veltra::fuzz
