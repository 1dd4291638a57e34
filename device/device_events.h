#pragma once
// Arrival and removal of HID devices. The real source is a libudev monitor; the
// simulated bus is another. Both expose a file descriptor that becomes readable
// when events are pending, so an event loop (QSocketNotifier, poll) can watch
// either the same way, and drain() hands the pending events over.

#include <string>
#include <vector>

namespace veltra {

struct DeviceEvent {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::string node;  // device node, e.g. /dev/hidraw3 (or the simulated path)
};

class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;

    // Readable while events are pending; -1 when the source could not start.
    virtual int fd() const = 0;
    // Takes every pending event without blocking, oldest first.
    virtual std::vector<DeviceEvent> drain() = 0;
};

}  // namespace veltra
