#pragma once
// veltractl head [ROW COL]: one test head's settings as the setting dialog
// loads them (the same reads, in the same order).

#include <iosfwd>

#include "device/usb_channel.h"

namespace veltra::cli {

// The channel is connected. Returns an exit status.
int printHeadSettings(CUSBChannel& channel, int row, int col, std::ostream& out, std::ostream& err);

}  // namespace veltra::cli
