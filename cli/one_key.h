#pragma once
// veltractl one-key: the one-key setting on the connected tester, with the same
// core code as the window's menu command. The values it teaches are those the
// window would show: the connection's greeting and load, then one acquisition
// cycle of every head. Prints per head what it wrote (or why it skipped it).

#include <iosfwd>

#include "device/usb_channel.h"

namespace veltra::cli {

// The tester is connected (Reconnect found it). Returns an exit status.
int runOneKey(CUSBChannel& channel, std::ostream& out, std::ostream& err);

}  // namespace veltra::cli
