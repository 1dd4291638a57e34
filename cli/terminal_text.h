#pragma once
// Text that comes from a device (distributor code, device type, USB strings)
// made safe for a terminal: control characters would otherwise reach it as
// escape sequences (retitle the window, clear the screen). They are shown
// escaped instead, as is the backslash that starts an escape.

#include <string>

namespace veltra::cli {

// 8-bit device text: printable ASCII stays; the backslash becomes "\\", every
// other byte "\xNN".
std::string printable(const std::string& deviceText);

// A USB string as UTF-8: control characters (C0, DEL, C1) and lone surrogates
// become "\xNN" or "\uNNNN", the backslash "\\"; everything else stays.
std::string printable(const std::u16string& usbText);

}  // namespace veltra::cli
