#pragma once
// Device arrival and removal from libudev: a monitor on the hidraw subsystem,
// listening to events after udev rules have set permissions.

#include <memory>

#include "device/device_events.h"

struct udev;
struct udev_monitor;

namespace veltra {

class UdevMonitor final : public DeviceEventSource {
public:
    UdevMonitor();
    ~UdevMonitor() override;
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    int fd() const override;
    std::vector<DeviceEvent> drain() override;

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace veltra
