/*
 * Reads and writes the delay counter's on flag and count in the service register, decoding and
 * encoding them through ServiceRecord; both writes go through EditRegister, so every other byte of
 * the register is written back as the tester just reported it.
 */
#include "dialogs/delay_counter.h"

#include "device/command_transfers.h"
#include "files/leading_integer.h"

namespace veltra::delay_counter {

std::optional<Setting> Read(CUSBChannel& device) {
    const std::optional<RegisterBytes> reg = ReadRegisterCommand(device, kRegService);
    if (!reg) return std::nullopt;
    const ServiceRecord service{*reg};
    return Setting{service.delayCounterOn(), service.delayCount()};
}

bool Write(CUSBChannel& device, const Setting& setting) {
    return device.EditRegister(kRegService, [&setting](RegisterBytes& bytes) {
        ServiceRecord service{bytes};
        service.setDelayCounterOn(setting.on);
        service.setDelayCount(setting.count);
        bytes = service.bytes;
    });
}

bool SwitchOff(CUSBChannel& device) {
    return device.EditRegister(kRegService, [](RegisterBytes& bytes) {
        ServiceRecord service{bytes};
        service.setDelayCounterOn(false);
        bytes = service.bytes;
    });
}

std::uint8_t countFromText(std::string_view text) {
    // Keeps only the lowest 8 bits of the parsed number, so the text "300" gives 300 & 0xFF = 44.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(files::leadingInteger(text)) &
                                     0xFFu);
}

}  // namespace veltra::delay_counter
