#include "tools/recover/recovery_switch.h"

#include <algorithm>
#include <cstring>

#include "device/command_transfers.h"

namespace veltra::recover {

namespace {

constexpr std::uint16_t kViewMax = 2000;
constexpr std::uint16_t kPercentage = 10;
constexpr std::uint16_t kGap = 100;

bool oneToOne(int heads) { return heads <= kMinHeads; }

}  // namespace

const char* expectedType(int heads) { return oneToOne(heads) ? kOneToOneType : kOneToNType; }

std::array<std::uint8_t, 16> typeBytes(int heads) {
    std::array<std::uint8_t, 16> bytes{};
    const char* text = expectedType(heads);
    std::memcpy(bytes.data(), text, std::min<std::size_t>(std::strlen(text), bytes.size()));
    return bytes;
}

void applyDefaults(ConfigRecord& config, int heads) {
    config.setViewDataRangeMax(kViewMax);
    config.setViewDataRangeMin(0);
    config.setType(1);
    config.setPercentage(kPercentage);
    config.setAllowedThresHigh(kGap);
    config.setAllowedThresLow(kGap);
    config.setGuiOverd(0);
    config.setExpandBoardNum(1);
    config.setExpandBoardAddress(0, kFirstBoardAddress);
    for (std::size_t i = 1; i < 8; ++i) config.setExpandBoardAddress(i, 0);
    config.setExpandBoardCol(static_cast<std::uint8_t>(oneToOne(heads) ? 0 : heads));
    config.setExpandBoardRow(oneToOne(heads) ? 0 : 1);
}

MappingEntry oneRowEntry(int k) {
    return {0, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k / 8),
            static_cast<std::uint8_t>(k % 8)};
}

std::optional<std::string> ReadTypeText(CUSBChannel& device) {
    const std::optional<RegisterBytes> reg = ReadRegisterCommand(device, kRegIdentity);
    if (!reg) return std::nullopt;
    std::string text;
    for (std::size_t i = 48; i < 64 && (*reg)[i] != 0; ++i) text.push_back(char((*reg)[i]));
    return text;
}

namespace {

// The read-back check: exactly the text written, case included.
void check(CUSBChannel& device, int heads, Result& result) {
    const std::optional<std::string> text = ReadTypeText(device);
    if (!text) {
        result.outcome = Outcome::NoAnswer;
        return;
    }
    result.readBack = *text;
    result.outcome = *text == expectedType(heads) ? Outcome::Switched : Outcome::NotTaken;
}

Result switchToOneToOne(CUSBChannel& device) {
    Result result;
    if (!device.WriteDeviceType(typeBytes(1))) return result;
    check(device, 1, result);
    if (result.outcome != Outcome::Switched) return result;
    // The layout has no rows: no mapping entry is written.
    if (!device.EditConfig([](ConfigRecord& config) { applyDefaults(config, 1); })) {
        result.outcome = Outcome::NoAnswer;
    }
    return result;
}

Result switchToOneToN(CUSBChannel& device, int heads, WorkProgress& progress) {
    Result result;
    if (!device.WriteDeviceType(typeBytes(heads))) return result;
    if (!device.EditConfig([heads](ConfigRecord& config) { applyDefaults(config, heads); })) {
        return result;
    }
    progress.progressRange(heads);
    for (int k = 0; k < heads; ++k) {
        if (progress.stopRequested()) {
            result.outcome = Outcome::Stopped;
            return result;
        }
        device.pacer().pause(kEntryPause);
        if (!device.SetMappingEntry(k, oneRowEntry(k))) return result;
        ++result.entriesWritten;
        device.pacer().pause(kEntryPause);
        progress.progressStep();
    }
    check(device, heads, result);
    return result;
}

}  // namespace

Result Switch(CUSBChannel& device, int heads, WorkProgress& progress) {
    heads = std::clamp(heads, kMinHeads, kMaxHeads);
    return oneToOne(heads) ? switchToOneToOne(device) : switchToOneToN(device, heads, progress);
}

}  // namespace veltra::recover
