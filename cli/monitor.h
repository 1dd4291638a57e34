#pragma once
// veltractl monitor: the test without a window. Connects like the program does,
// runs the family's acquisition loop, judges every head after each cycle with the
// same judgement, drives the outputs the same way, and prints one line per cycle
// with the output bytes as written. Follows the tester through unplugging and
// stall restarts. With a records path it keeps test records (records/recorder.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "device/device_events.h"
#include "device/usb_channel.h"

namespace veltra::cli {

struct MonitorOptions {
    std::optional<std::uint64_t> cycles;  // stop after this many; none: until stopped
    // Give up when no cycle comes this long after the start, a connection, the
    // previous cycle or the last head the connection's layout load took; zero:
    // never. While no tester is connected it counts only
    // with a cycle count (otherwise the monitor waits for one to be plugged).
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // Keeps test records in this database as the window does (--record);
    // empty: none.
    std::string recordsPath = {};
};

// Runs until the cycles are done, stopSignal becomes non-zero (the number of the
// signal that asked to stop: the outputs go off and the status is 128 + it), the
// time-out passes (kExitNoAnswer, or kExitNoTester when none is connected), or
// the tester cannot be tested (kExitNoTester: unknown device type or refused
// layout; kExitNoAnswer: no answer to the device type). Returns an exit status.
int runMonitor(CUSBChannel& channel, DeviceEventSource& events, const MonitorOptions& options,
               const std::atomic<int>& stopSignal, std::ostream& out, std::ostream& err);

}  // namespace veltra::cli
