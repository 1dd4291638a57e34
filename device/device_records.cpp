/*
 * Implements the out-of-line record accessors: little-endian doubles, device text and serial
 * number decoding, device family names, firmware version text, the default head mapping and
 * per-channel 16-bit arrays. Doubles are copied byte for byte, so the build refuses hosts whose
 * native order is not little-endian.
 */
#include "device/device_records.h"

#include <bit>
#include <cctype>
#include <cstdio>

namespace veltra {

static_assert(std::endian::native == std::endian::little,
              "device doubles are stored little-endian; add a byte swap for this host");

double getLeDouble(std::span<const std::uint8_t> bytes, std::size_t offset) {
    double value = 0.0;
    // memcpy, because offsets such as 27 or 15 are not aligned for a double; the span must hold
    // offset + 8 bytes.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void putLeDouble(std::span<std::uint8_t> bytes, std::size_t offset, double value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

std::string deviceText(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::string text;
    for (std::size_t i = 0; i < 16 && bytes[offset + i] != 0; ++i) {
        // A field that fills all 16 bytes has no NUL and yields 16 characters.
        text.push_back(static_cast<char>(std::toupper(bytes[offset + i])));
    }
    return text;
}

std::string IdentityRecord::serialNumber() const {
    constexpr std::size_t kSerialBytes = 32;
    std::string text;
    for (std::size_t i = 0; i < kSerialBytes && bytes[i] != 0; ++i) {
        const char c = static_cast<char>(bytes[i]);
        // One byte outside 0x20..0x7E before the first NUL switches the whole result to 64
        // lower-case hex digits of all 32 bytes, including those after a NUL.
        if (c < 0x20 || c > 0x7E) {
            static const char* kHex = "0123456789abcdef";
            std::string hex;
            for (std::size_t j = 0; j < kSerialBytes; ++j) {
                hex.push_back(kHex[bytes[j] >> 4]);
                hex.push_back(kHex[bytes[j] & 0x0F]);
            }
            return hex;
        }
        text.push_back(c);
    }
    return text;
}

DeviceFamily familyOf(const std::string& upperDeviceType) {
    if (upperDeviceType == kMultiBoardType) return DeviceFamily::MultiBoard;
    if (upperDeviceType == kSingleBoardType) return DeviceFamily::SingleBoard;
    return DeviceFamily::Unknown;
}

std::array<std::uint8_t, 16> deviceTypeBytes(DeviceFamily family) {
    std::array<std::uint8_t, 16> out{};
    // Any family other than MultiBoard, Unknown included, gets the single-board text.
    const char* text = family == DeviceFamily::MultiBoard ? kMultiBoardType : kSingleBoardType;
    for (std::size_t i = 0; i < out.size() && text[i] != '\0'; ++i) {
        out[i] = static_cast<std::uint8_t>(text[i]);
    }
    return out;
}

std::string FirmwareInfo::hardwareTypeText() const {
    char text[8];
    // Hardware type 0x23 gives "2.3".
    std::snprintf(text, sizeof text, "%01x.%01x", bytes[0] >> 4, bytes[0] & 0xF);
    return text;
}

std::string FirmwareInfo::versionText(std::uint16_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%01x.%01x.%01x.%01x", (v >> 12) & 0xF, (v >> 8) & 0xF,
                  (v >> 4) & 0xF, v & 0xF);
    return text;
}

MappingTable MappingTable::defaultFor(int rows, int cols) {
    MappingTable table;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int n = r * cols + c;
            // Boards past the 64th are left out and the loop ends early; unset entries stay all
            // zero. With 3 rows and 4 columns, row 2 column 1 is n = 9, giving address 1, channel
            // 1.
            if (n >= static_cast<int>(kMappingEntries)) return table;
            table.setEntry(static_cast<std::size_t>(n),
                           {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c),
                            static_cast<std::uint8_t>(n / 8), static_cast<std::uint8_t>(n % 8)});
        }
    }
    return table;
}

std::array<std::uint16_t, kChannels> decodeLe16Array(std::span<const std::uint8_t> bytes) {
    std::array<std::uint16_t, kChannels> values{};
    // Reads 2 * kChannels bytes; the span must be at least that long, since getLe16 indexes
    // without checking bounds.
    for (int c = 0; c < kChannels; ++c) values[c] = getLe16(bytes, 2 * static_cast<std::size_t>(c));
    return values;
}

void encodeLe16Array(const std::array<std::uint16_t, kChannels>& values,
                     std::span<std::uint8_t> bytes) {
    for (int c = 0; c < kChannels; ++c) putLe16(bytes, 2 * static_cast<std::size_t>(c), values[c]);
}

}  // namespace veltra
