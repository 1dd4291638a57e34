#pragma once
// The way to the tester that both programs start with, built from the shared
// options: the hidapi transport with the udev monitor (or, when the monitor
// cannot start, a look at the device list once a second), or the simulated bus
// with one simulated tester, its image file and its lost replies.

#include <memory>
#include <string>

#include "device/device_events.h"
#include "device/hid_transport.h"
#include "sim/link_options.h"
#include "sim/simulated_bus.h"

namespace veltra::sim {

class DeviceLink {
public:
    enum class Failure {
        None,
        NoTransport,  // the HID library did not start: no tester can be reached
        Image,        // the image file cannot be used: nothing was sent
    };

    // Null when the link cannot be built; failure and a one-line message (naming
    // the image file for Image) say why.
    static std::unique_ptr<DeviceLink> open(const LinkOptions& options, Failure& failure,
                                            std::string& message);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    HidTransport& transport();
    // Built on first use (commands that never watch plugging start no monitor).
    DeviceEventSource& events();
    // When events() had to fall back to polling, one line that says so; the
    // caller shows it once. Empty otherwise.
    const std::string& notice() const { return notice_; }

    SimulatedBus* bus() const { return bus_.get(); }                     // null on USB
    std::shared_ptr<SimulatedTester> tester() const { return tester_; }  // null on USB

    // At the end of the run: an image write that failed is tried once more.
    // Empty when everything written is in the file (or there is no image);
    // otherwise one line naming the image and why it could not be saved.
    std::string finishImage();

private:
    DeviceLink() = default;

    std::unique_ptr<HidTransport> hidapi_;
    std::unique_ptr<SimulatedBus> bus_;
    std::shared_ptr<SimulatedTester> tester_;
    std::string imagePath_;
    std::unique_ptr<DeviceEventSource> events_;
    std::string notice_;
};

// The udev monitor when it started; otherwise polling of the transport's device
// list, with notice saying so.
std::unique_ptr<DeviceEventSource> hotplugEvents(std::unique_ptr<DeviceEventSource> monitor,
                                                 HidTransport& transport, std::string& notice);

// "image FILE: reason", the file named once: the reason's own mentions of it, or
// of a temporary file beside it, are left out.
std::string imageMessage(const std::string& imagePath, const std::string& reason);

}  // namespace veltra::sim
