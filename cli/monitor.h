#pragma once
// veltractl monitor: the test without a window. Connects like the program does,
// runs the family's acquisition loop, judges every head after each cycle with the
// same judgement, drives the outputs the same way, and prints one line per cycle.
// Follows the tester through unplugging and stall restarts.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "device/device_events.h"
#include "device/usb_channel.h"

namespace veltra::cli {

struct MonitorOptions {
    std::optional<std::uint64_t> cycles;  // stop after this many; none: until stopped
};

// Runs until the cycles are done or stop becomes true. Returns an exit status.
int runMonitor(CUSBChannel& channel, DeviceEventSource& events, const MonitorOptions& options,
               const std::atomic<bool>& stop, std::ostream& out, std::ostream& err);

}  // namespace veltra::cli
