#pragma once
// Device arrival and removal found by looking at the device list: the stand-in
// when the udev monitor cannot start. Its fd (a timer) becomes readable once per
// interval; drain() then lists the transport's devices and reports what came
// and what went since the last look. A node that went and came back between
// two looks (a restart) is told by its inode: removal, then arrival. The
// listing runs on the thread that drains, so the transport is used by no
// thread of this object's own.

#include <chrono>
#include <string>
#include <vector>

#include "device/device_events.h"
#include "device/hid_transport.h"

namespace veltra {

class PollingDeviceEvents final : public DeviceEventSource {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    // Devices present now are known already: they come as no event.
    explicit PollingDeviceEvents(HidTransport& transport,
                                 std::chrono::milliseconds interval = kInterval);
    ~PollingDeviceEvents() override;
    PollingDeviceEvents(const PollingDeviceEvents&) = delete;
    PollingDeviceEvents& operator=(const PollingDeviceEvents&) = delete;

    // Readable when the interval has passed since the last drain.
    int fd() const override { return fd_; }
    // Looks at the device list now (whether the interval has passed or not):
    // removals first, then arrivals, each in enumeration order.
    std::vector<DeviceEvent> drain() override;

private:
    struct Seen {
        std::string path;
        std::string node;  // the device node's inode and change time; empty when none
        bool operator==(const Seen&) const = default;
    };
    static std::vector<Seen> look(HidTransport& transport);

    HidTransport& transport_;
    int fd_ = -1;
    std::vector<Seen> known_;  // at the last look
};

}  // namespace veltra
