#pragma once
// The seam between the command set and the wire: enumerate HID devices, open one,
// exchange 65-byte reports. The real implementation sits on hidapi (hidraw); the
// simulated bus serves the same interface, so everything above it is one code path.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltra {

inline constexpr std::size_t kReportSize = 65;  // report ID 0 + 64 payload bytes
inline constexpr std::size_t kPayloadSize = 64;

using Report = std::array<std::uint8_t, kReportSize>;
using Payload = std::array<std::uint8_t, kPayloadSize>;

// Why an open failed, so that callers can tell "absent" from "not allowed".
enum class OpenStatus { Ok, NotFound, PermissionDenied, Failed };

// One open HID device. Destroying it closes the device.
class HidHandle {
public:
    virtual ~HidHandle() = default;

    virtual const std::string& path() const = 0;
    // Vendor and product IDs; false when the attributes cannot be read.
    virtual bool attributes(std::uint16_t& vendorId, std::uint16_t& productId) = 0;
    // USB strings as UTF-16 code units (at most 255 of them); false when unreadable.
    virtual bool manufacturerString(std::u16string& text) = 0;
    virtual bool productString(std::u16string& text) = 0;
    // Writes one output report (byte 0 is the report ID 0). False on error.
    virtual bool write(const Report& report) = 0;
    // Reads one input report's 64 payload bytes. Returns the byte count, 0 on
    // time-out, negative on error.
    virtual int read(Payload& payload, int timeoutMs) = 0;
};

// What a listing shows of a HID device without opening it.
struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::u16string manufacturer;
    std::u16string product;
};

class HidTransport {
public:
    virtual ~HidTransport() = default;

    // Present HID device interfaces, in enumeration order.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // Opens the device at path for reading and writing.
    virtual std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) = 0;
};

}  // namespace veltra
