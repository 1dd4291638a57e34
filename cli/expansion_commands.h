#pragma once
// veltractl delay-counter, layout and recover: the delay counter dialog, the
// expansion board dialog and the recovery tool on the console, through the
// same core code as the windows.

#include <atomic>
#include <iosfwd>
#include <optional>

#include "device/usb_channel.h"

namespace veltra::cli {

// delay-counter: prints "on, count N" or "off, count N". With on: switches it
// on with count; with off (no count): off, the count kept.
int runDelayCounter(CUSBChannel& channel, std::optional<bool> on, std::uint8_t count,
                    std::ostream& out, std::ostream& err);
// layout: rows, columns, board count, the eight addresses and the mapping of
// every head of the layout.
int printLayout(CUSBChannel& channel, std::ostream& out, std::ostream& err);
// layout ROWS COLS: Save&Apply (rows and columns), then Save of the default
// mapping; then prints the layout.
int storeLayout(CUSBChannel& channel, int rows, int cols, std::ostream& out, std::ostream& err);
// recover N: the recovery switch (1 one-to-one, 2..8 one-to-N) with its
// read-back check. A signal number in stopSignal (when given) ends it before
// its next mapping entry: 128 + the signal, with a line that names what was
// and was not written.
int runRecover(CUSBChannel& channel, int heads, std::ostream& out, std::ostream& err,
               const std::atomic<int>* stopSignal = nullptr);

}  // namespace veltra::cli
