#pragma once
// The delay counter's setting in the tester's ServiceRecord (register 255):
// byte 38 switches it (0x55 on, 0x30 off, any other value reads as off), byte
// 39 is the count. CDelayCounterDlg and veltractl delay-counter share this.

#include <cstdint>
#include <optional>
#include <string_view>

#include "device/usb_channel.h"

namespace veltra::delay_counter {

struct Setting {
    bool on = false;
    std::uint8_t count = 0;
    bool operator==(const Setting&) const = default;
};

// Register 255 under the command lock; nothing when the tester did not answer.
std::optional<Setting> Read(CUSBChannel& device);
// Read and write of register 255 in one hold of the command lock, every other
// byte as read. False (nothing written) when the read went unanswered.
bool Write(CUSBChannel& device, const Setting& setting);
// Off, the count as the tester holds it; otherwise as Write.
bool SwitchOff(CUSBChannel& device);
// The count field: leading decimal integer (0 when none), its lowest 8 bits.
std::uint8_t countFromText(std::string_view text);

}  // namespace veltra::delay_counter
