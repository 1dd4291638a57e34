#pragma once
// A queue of device events behind an eventfd: the fd is readable exactly while
// events are pending, so an event loop can watch it like the udev monitor's.

#include <mutex>
#include <vector>

#include "device/device_events.h"

namespace veltra::sim {

class EventChannel {
public:
    EventChannel();
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    int fd() const { return fd_; }  // -1 when no eventfd could be made
    void push(DeviceEvent event);
    // Every pending event, oldest first; never blocks.
    std::vector<DeviceEvent> drain();

private:
    int fd_ = -1;
    std::mutex mutex_;
    std::vector<DeviceEvent> pending_;
};

}  // namespace veltra::sim
