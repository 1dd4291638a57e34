/*
 * Puts the HidTransport interface on hidapi. HidapiTransport starts and ends the library, lists
 * devices as HidDeviceInfo and opens paths into HidapiHandle objects; each handle owns one
 * hid_device and closes it when destroyed. USB strings arrive as wchar_t and are turned into
 * UTF-16 by toUtf16, both in listings and on open handles. Reads wait in short slices so that a
 * StopScope stop ends them early. When hid_open_path fails, the device node is opened directly to
 * tell a missing device from a refused one.
 */
#include "device/hidapi_transport.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "device/pacer.h"

namespace veltra {

// Null gives an empty string. Each wchar_t is taken as one code point, so a string of N characters
// gives between N and 2N code units.
std::u16string toUtf16(const wchar_t* text) {
    std::u16string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto cp = static_cast<std::uint32_t>(*text);
        // Example: U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its
        // lower ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            // Values up to 0xFFFF pass through unchanged; anything above 0x10FFFF becomes the
            // replacement character 0xFFFD.
            out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
        }
    }
    return out;
}

namespace {

class HidapiHandle final : public HidHandle {
    using Clock = std::chrono::steady_clock;
    // Upper bound on one blocking hid_read_timeout call, and so on how late a stop request is
    // noticed.
    static constexpr std::int64_t kReadSliceMs = 20;

public:
    HidapiHandle(hid_device* device, std::string path) : device_(device), path_(std::move(path)) {}
    // The handle owns device_: hid_close runs exactly once, when the handle is destroyed.
    ~HidapiHandle() override { hid_close(device_); }

    const std::string& path() const override { return path_; }

    bool attributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
        hid_device_info* info = hid_get_device_info(device_);
        if (!info) return false;
        vendorId = info->vendor_id;
        productId = info->product_id;
        return true;
    }

    bool manufacturerString(std::u16string& text) override {
        return readString(hid_get_manufacturer_string, text);
    }
    bool productString(std::u16string& text) override {
        return readString(hid_get_product_string, text);
    }

    bool write(const Report& report) override {
        // hidapi takes the report ID as the first byte: all 65 bytes go in.
        return hid_write(device_, report.data(), report.size()) >= 0;
    }

    int read(Payload& payload, int timeoutMs) override {
        // An unnumbered device's hidraw read yields the 64 payload bytes alone.
        // The wait goes in short slices that look at the calling thread's stop
        // (StopScope): a silent tester must not hold a stopping session for the
        // whole time-out of every read.
        if (timeoutMs <= 0) return hid_read_timeout(device_, payload.data(), payload.size(), 0);
        // Taken once on entry, so the read follows the StopScope that is current on the calling
        // thread when the read starts.
        const std::stop_token stop = StopScope::current();
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const int slice =
                static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kReadSliceMs));
            const int n = hid_read_timeout(device_, payload.data(), payload.size(), slice);
            // Returns on data or error (n != 0), when the deadline has passed, or after the first
            // empty slice once a stop is requested, which yields 0 as if timed out.
            if (n != 0 || slice == 0 || stop.stop_requested()) return n;
        }
    }

private:
    using StringGetter = int (*)(hid_device*, wchar_t*, size_t);
    bool readString(StringGetter getter, std::u16string& text) {
        // 256 zeroed wide characters. The getter is given the full length, and the zeroed buffer
        // keeps the text terminated for toUtf16.
        wchar_t buffer[256] = {};
        if (getter(device_, buffer, 256) < 0) return false;
        text = toUtf16(buffer);
        return true;
    }

    hid_device* device_;
    std::string path_;
};

// Returns Failed when the node opens fine, since hidapi's failure then lies elsewhere. Otherwise
// errno from the direct open decides.
OpenStatus classifyOpenFailure(const std::string& path) {
    // hidapi does not say why an open failed; ask the node itself.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return OpenStatus::Failed;
    }
    if (errno == EACCES || errno == EPERM) return OpenStatus::PermissionDenied;
    if (errno == ENOENT || errno == ENODEV || errno == ENXIO) return OpenStatus::NotFound;
    return OpenStatus::Failed;
}

}  // namespace

// ok_ records whether hid_init succeeded. enumerate and open check it before touching hidapi.
HidapiTransport::HidapiTransport() : ok_(hid_init() == 0) {}

HidapiTransport::~HidapiTransport() {
    // hid_exit is called only when hid_init succeeded, so a failed start is not torn down.
    if (ok_) hid_exit();
}

std::vector<HidDeviceInfo> HidapiTransport::enumerate() {
    std::vector<HidDeviceInfo> list;
    if (!ok_) return list;
    // Vendor and product 0 ask hidapi for every HID device. The list it returns must be freed with
    // hid_free_enumeration.
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d; d = d->next) {
        // A null path becomes an empty string. Null strings become empty through toUtf16.
        list.push_back({d->path ? d->path : "", d->vendor_id, d->product_id,
                        toUtf16(d->manufacturer_string), toUtf16(d->product_string)});
    }
    // Everything needed has been copied out by now, so the hidapi list can be freed before
    // returning.
    hid_free_enumeration(all);
    return list;
}

std::unique_ptr<HidHandle> HidapiTransport::open(const std::string& path, OpenStatus& status) {
    if (!ok_) {
        status = OpenStatus::Failed;
        return nullptr;
    }
    hid_device* device = hid_open_path(path.c_str());
    if (!device) {
        // status is set on every path, Failed when the library never started.
        status = classifyOpenFailure(path);
        return nullptr;
    }
    status = OpenStatus::Ok;
    return std::make_unique<HidapiHandle>(device, path);
}

}  // namespace veltra
