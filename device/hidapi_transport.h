#pragma once
// The real transport: hidapi on the hidraw backend.

#include "device/hid_transport.h"

namespace veltra {

class HidapiTransport final : public HidTransport {
public:
    HidapiTransport();
    ~HidapiTransport() override;

    // False when hid_init failed; every operation then finds nothing.
    bool ok() const { return ok_; }

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override;

private:
    bool ok_ = false;
};

// UTF-32 (hidapi's wchar_t on Linux) to UTF-16 code units; characters beyond the
// basic plane become surrogate pairs, as the tester's USB descriptor holds them.
std::u16string toUtf16(const wchar_t* text);

}  // namespace veltra
