#pragma once
// Byte layouts of the tester's registers, I/O block and parameter memory, with
// typed accessors. Every record keeps its raw bytes: writers change only the
// fields they own and write the whole record back, so bytes this program does not
// use keep the tester's values. 16-bit fields are little-endian, doubles IEEE 754
// little-endian.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "device/protocol.h"

namespace veltra {

// ---- little-endian field helpers -------------------------------------------------

inline std::uint16_t getLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
inline void putLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
double getLeDouble(std::span<const std::uint8_t> bytes, std::size_t offset);
void putLeDouble(std::span<std::uint8_t> bytes, std::size_t offset, double value);

// Device text fields: copy up to 16 bytes, stop at the first NUL, upper-case.
std::string deviceText(std::span<const std::uint8_t> bytes, std::size_t offset);

// ---- registers -------------------------------------------------------------------

inline constexpr std::uint8_t kRegConfig = 249;
inline constexpr std::uint8_t kRegReference = 250;
inline constexpr std::uint8_t kRegThresholdHigh = 251;
inline constexpr std::uint8_t kRegThresholdLow = 252;
inline constexpr std::uint8_t kRegMask = 253;
inline constexpr std::uint8_t kRegIdentity = 254;
inline constexpr std::uint8_t kRegService = 255;

using RegisterBytes = std::array<std::uint8_t, 64>;

// Flag bits of ConfigRecord byte 0.
enum ConfigFlag : std::uint8_t {
    BUZZERENABLE = 1u << 0,
    BUZZERINVERT = 1u << 1,
    LEDENABLE = 1u << 2,
    LEDINVERT = 1u << 3,
    CONFIG_PEARSONEN = 1u << 5,         // single-board family
    CONFIG_LANGUAGE_ENGLISH = 1u << 6,  // 1 English, 0 Chinese
    CONFIG_NO_CERTIFICATE = 1u << 7,    // hides the certificate item of the Help menu
};

// The settings fields shared by ConfigRecord (register 249) and BoardBlock, at the
// same offsets 0..14.
template <std::size_t N>
struct SettingsBytes {
    std::array<std::uint8_t, N> bytes{};

    std::uint8_t flags() const { return bytes[0]; }
    void setFlags(std::uint8_t value) { bytes[0] = value; }
    std::uint16_t viewDataRangeMax() const { return getLe16(bytes, 4); }
    void setViewDataRangeMax(std::uint16_t v) { putLe16(bytes, 4, v); }
    std::uint16_t viewDataRangeMin() const { return getLe16(bytes, 6); }
    void setViewDataRangeMin(std::uint16_t v) { putLe16(bytes, 6, v); }
    std::uint8_t type() const { return bytes[8]; }
    bool typeIsPercentage() const { return bytes[8] != 0; }
    void setType(std::uint8_t v) { bytes[8] = v; }
    std::uint16_t percentage() const { return getLe16(bytes, 9); }
    void setPercentage(std::uint16_t v) { putLe16(bytes, 9, v); }
    std::uint16_t allowedThresHigh() const { return getLe16(bytes, 11); }
    void setAllowedThresHigh(std::uint16_t v) { putLe16(bytes, 11, v); }
    std::uint16_t allowedThresLow() const { return getLe16(bytes, 13); }
    void setAllowedThresLow(std::uint16_t v) { putLe16(bytes, 13, v); }
};

// Register 249 bytes 0..34: the global settings. The device object caches these
// 35 bytes; bytes 35..63 of the register are never touched by this program.
struct ConfigRecord : SettingsBytes<35> {
    static constexpr std::size_t kSize = 35;

    bool flag(ConfigFlag f) const { return (bytes[0] & f) != 0; }
    void setFlag(ConfigFlag f, bool on) {
        bytes[0] = static_cast<std::uint8_t>(on ? (bytes[0] | f) : (bytes[0] & ~f));
    }
    bool english() const { return flag(CONFIG_LANGUAGE_ENGLISH); }

    std::uint8_t guiOverd() const { return bytes[15]; }
    void setGuiOverd(std::uint8_t v) { bytes[15] = v; }
    std::uint8_t expandBoardNum() const { return bytes[16]; }
    void setExpandBoardNum(std::uint8_t v) { bytes[16] = v; }
    std::uint8_t expandBoardAddress(std::size_t index) const { return bytes[17 + (index & 7)]; }
    void setExpandBoardAddress(std::size_t index, std::uint8_t v) { bytes[17 + (index & 7)] = v; }
    std::uint8_t expandBoardCol() const { return bytes[25]; }
    void setExpandBoardCol(std::uint8_t v) { bytes[25] = v; }
    std::uint8_t expandBoardRow() const { return bytes[26]; }
    void setExpandBoardRow(std::uint8_t v) { bytes[26] = v; }
    double pearsonThres() const { return getLeDouble(bytes, 27); }
    void setPearsonThres(double v) { putLeDouble(bytes, 27, v); }
};

// Register 254.
struct IdentityRecord {
    RegisterBytes bytes{};

    std::string distributorCode() const { return deviceText(bytes, 32); }
    // Bytes 0..31, the tester's own identity data: the text up to the first NUL
    // when it is printable ASCII (as the testers write their serial number),
    // else the 32 bytes in hex, so that two testers never share a name.
    std::string serialNumber() const;
    // Upper-cased device type, at most 16 characters.
    std::string deviceType() const { return deviceText(bytes, 48); }
};

enum class DeviceFamily { Unknown, SingleBoard, MultiBoard };

inline constexpr const char* kSingleBoardType = "VELTRACONDUCT";
inline constexpr const char* kMultiBoardType = "VELTRACONDUCTPLU";

DeviceFamily familyOf(const std::string& upperDeviceType);
// 16 bytes as stored in the register: the text, NUL-padded (no terminator at 16).
std::array<std::uint8_t, 16> deviceTypeBytes(DeviceFamily family);

// Register 255.
struct ServiceRecord {
    RegisterBytes bytes{};

    static constexpr std::uint8_t kDelayOn = 0x55;   // 'U'
    static constexpr std::uint8_t kDelayOff = 0x30;  // '0'
    bool delayCounterOn() const { return bytes[38] == kDelayOn; }
    std::uint8_t delayCounterSwitch() const { return bytes[38]; }
    void setDelayCounterOn(bool on) { bytes[38] = on ? kDelayOn : kDelayOff; }
    std::uint8_t delayCount() const { return bytes[39]; }
    void setDelayCount(std::uint8_t n) { bytes[39] = n; }
};

// The 64-byte I/O block: outputs, supply switches and the trigger input.
struct IoBlock {
    RegisterBytes bytes{};

    static constexpr std::size_t kSupplyA = 1;  // 1 = on
    static constexpr std::size_t kTrigger = 2;  // read only, 0 = active
    static constexpr std::size_t kAuxOutput = 5;
    static constexpr std::size_t kFailLamp = 6;
    static constexpr std::size_t kPassLamp = 7;
    static constexpr std::size_t kBuzzer = 8;
    static constexpr std::size_t kSupplyB = 9;  // 1 = on

    bool triggerActive() const { return bytes[kTrigger] == 0; }
};

// Reply of ReadFirmwareInfo; the device object caches bytes 0..40.
struct FirmwareInfo {
    static constexpr std::size_t kCachedSize = 41;
    std::array<std::uint8_t, kCachedSize> bytes{};

    std::uint8_t hardwareType() const { return bytes[0]; }
    std::uint16_t firmwareVersion() const { return getLe16(bytes, 1); }
    std::uint16_t year() const { return getLe16(bytes, 3); }
    std::uint8_t month() const { return bytes[5]; }
    std::uint8_t day() const { return bytes[6]; }
    std::uint16_t bootLoaderVersion() const { return getLe16(bytes, 7); }

    // "%01x.%01x" of the two nibbles.
    std::string hardwareTypeText() const;
    // "%01x.%01x.%01x.%01x", high nibble first.
    static std::string versionText(std::uint16_t version);
};

// ---- parameter memory --------------------------------------------------------------

struct MappingEntry {
    std::uint8_t ROW = 0;      // 0-based head row
    std::uint8_t COL = 0;      // 0-based head column
    std::uint8_t ADDRESS = 0;  // index into EXPANDBOARDADDRESS
    std::uint8_t CHANNEL = 0;  // channel group of that expansion board
    bool operator==(const MappingEntry&) const = default;
};

inline constexpr std::size_t kMappingEntries = 64;
inline constexpr std::size_t kMappingTableSize = 256;

struct MappingTable {
    std::array<std::uint8_t, kMappingTableSize> bytes{};

    MappingEntry entry(std::size_t i) const {
        const std::size_t at = 4 * (i % kMappingEntries);
        return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    }
    void setEntry(std::size_t i, const MappingEntry& e) {
        const std::size_t at = 4 * (i % kMappingEntries);
        bytes[at] = e.ROW;
        bytes[at + 1] = e.COL;
        bytes[at + 2] = e.ADDRESS;
        bytes[at + 3] = e.CHANNEL;
    }
    // Board n = row * cols + column gets (row, column, n / 8, n mod 8).
    static MappingTable defaultFor(int rows, int cols);
};

// Per-board settings block, 23 bytes at 256n + 480.
struct BoardBlock : SettingsBytes<23> {
    static constexpr std::size_t kSize = 23;

    bool pearsonEnabled() const { return (bytes[0] & 1u) != 0; }
    void setPearsonEnabled(bool on) {
        bytes[0] = static_cast<std::uint8_t>(on ? (bytes[0] | 1u) : (bytes[0] & ~1u));
    }
    double pearsonThres() const { return getLeDouble(bytes, 15); }
    void setPearsonThres(double v) { putLeDouble(bytes, 15, v); }
};

// Display order page, 33 bytes at 0x6FC0 + 64n.
struct CustomOrder {
    static constexpr std::size_t kSize = 33;
    static constexpr std::uint8_t kInForce = 0x55;
    static constexpr std::uint8_t kNotInForce = 0xAA;
    std::array<std::uint8_t, kSize> bytes{};

    bool inForce() const { return bytes[32] == kInForce; }
    std::uint8_t channelAt(std::size_t position) const { return bytes[position % 32]; }
};

enum class BoardArray { Reference, ThresholdHigh, ThresholdLow, Mask };

// Parameter memory addresses; n is the board number taken as one byte.
constexpr std::uint16_t boardArrayAddress(BoardArray array, std::uint8_t n) {
    const std::uint16_t base = static_cast<std::uint16_t>(256u * n + 256u);
    switch (array) {
        case BoardArray::Reference: return base;
        case BoardArray::ThresholdHigh: return static_cast<std::uint16_t>(base + 64);
        case BoardArray::ThresholdLow: return static_cast<std::uint16_t>(base + 128);
        case BoardArray::Mask: return static_cast<std::uint16_t>(base + 192);
    }
    return base;
}
constexpr std::uint8_t boardArrayLength(BoardArray array) {
    return array == BoardArray::Mask ? 32 : 64;
}
constexpr std::uint16_t boardBlockAddress(std::uint8_t n) {
    return static_cast<std::uint16_t>(256u * n + 480u);
}
constexpr std::uint16_t customOrderAddress(std::uint8_t n) {
    return static_cast<std::uint16_t>(0x6FC0u + 64u * n);
}

// 32 unsigned 16-bit values, little-endian (registers 250..252, memory arrays).
std::array<std::uint16_t, kChannels> decodeLe16Array(std::span<const std::uint8_t> bytes);
void encodeLe16Array(const std::array<std::uint16_t, kChannels>& values,
                     std::span<std::uint8_t> bytes);

}  // namespace veltra
