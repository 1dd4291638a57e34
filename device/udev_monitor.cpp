/*
 * Reports hidraw device arrivals and removals from a libudev netlink monitor. The constructor
 * builds the udev context and a filtered, receiving monitor. fd exposes the monitor socket for
 * polling, and drain turns the pending events into DeviceEvents.
 */
#include "device/udev_monitor.h"

#include <libudev.h>

#include <cstring>

namespace veltra {

UdevMonitor::UdevMonitor() {
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        // On a filter or enable failure the monitor is dropped, which makes fd -1 and drain empty.
        // udev_ stays until the destructor.
        monitor_ = nullptr;
    }
}

UdevMonitor::~UdevMonitor() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

int UdevMonitor::fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

std::vector<DeviceEvent> UdevMonitor::drain() {
    std::vector<DeviceEvent> events;
    if (!monitor_) return events;
    // The monitor socket is non-blocking: receive until nothing is pending.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        // Events without an action or device node are skipped, as are all actions other than add
        // and remove.
        if (action && node) {
            if (std::strcmp(action, "add") == 0) {
                events.push_back({DeviceEvent::Kind::Arrival, node});
            } else if (std::strcmp(action, "remove") == 0) {
                events.push_back({DeviceEvent::Kind::Removal, node});
            }
        }
        // Each received device is released once it has been read, whether or not it produced an
        // event.
        udev_device_unref(device);
    }
    return events;
}

}  // namespace veltra
