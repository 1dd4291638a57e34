/*
 * Builds the link to a tester from the options: either a hidapi transport, or a simulated bus with
 * one simulated tester backed by an optional image file. Hot-plug events come from the bus when
 * simulating. Otherwise they come from a udev monitor made on first use, with polling when that
 * monitor has no descriptor. finishImage retries a failed image save at the end of a run.
 */
#include "sim/device_link.h"

#include <random>

#include "device/hidapi_transport.h"
#include "device/polling_device_events.h"
#include "device/udev_monitor.h"

namespace veltra::sim {

std::string imageMessage(const std::string& imagePath, const std::string& reason) {
    // The reason may name the file, or the temporary file beside it that a save
    // writes first ("<image>.tmp..."): the message names the image once, up front.
    std::string why = reason;
    // Each pass removes one mention and what follows it up to a colon or space, so
    // "<image>.tmp..." names go too. For example, "/a/img: bad magic" becomes "bad magic".
    for (std::size_t at; !imagePath.empty() && (at = why.find(imagePath)) != std::string::npos;) {
        std::size_t end = at + imagePath.size();
        while (end < why.size() && why[end] != ':' && why[end] != ' ') ++end;
        if (at == 0) {
            if (why.compare(end, 2, ": ") == 0) end += 2;
        } else if (why[at - 1] == ' ') {
            --at;
        }
        why.erase(at, end - at);
    }
    return "image " + imagePath + ": " + why;
}

std::unique_ptr<DeviceEventSource> hotplugEvents(std::unique_ptr<DeviceEventSource> monitor,
                                                 HidTransport& transport, std::string& notice) {
    // A monitor without a file descriptor counts as not started.
    if (monitor && monitor->fd() >= 0) return monitor;
    notice =
        "the udev monitor could not start: looking for plugged and unplugged testers once a "
        "second instead";
    return std::make_unique<PollingDeviceEvents>(transport);
}

std::unique_ptr<DeviceLink> DeviceLink::open(const LinkOptions& options, Failure& failure,
                                             std::string& message) {
    failure = Failure::None;
    message.clear();
    std::unique_ptr<DeviceLink> link(new DeviceLink);
    // Without simulation, only the hidapi transport is made; the event source waits for events().
    if (!options.simulate) {
        auto hidapi = std::make_unique<HidapiTransport>();
        if (!hidapi->ok()) {
            failure = Failure::NoTransport;
            message = "the HID library (hidapi) could not start: no tester can be reached";
            return nullptr;
        }
        link->hidapi_ = std::move(hidapi);
        return link;
    }
    auto tester = std::make_shared<SimulatedTester>(options.simulate->factoryImage());
    if (!options.simImage.empty()) {
        std::string error;
        if (!tester->attachImage(options.simImage, error)) {
            failure = Failure::Image;
            message = imageMessage(options.simImage, error);
            return nullptr;
        }
        link->imagePath_ = options.simImage;
    }
    if (options.simDropPercent > 0) {
        // A percentage becomes a probability (5 gives 0.05), with a fresh random seed for each
        // run.
        tester->setReplyDropProbability(options.simDropPercent / 100.0, std::random_device{}());
    }
    link->bus_ = std::make_unique<SimulatedBus>();
    link->bus_->addTester(tester);
    link->tester_ = std::move(tester);
    return link;
}

DeviceLink::~DeviceLink() {
    // The event source may look at the transport: it goes first.
    events_.reset();
}

HidTransport& DeviceLink::transport() {
    if (bus_) return *bus_;
    return *hidapi_;
}

DeviceEventSource& DeviceLink::events() {
    if (bus_) return *bus_;
    // The notice is filled here only when the fallback is taken.
    if (!events_) events_ = hotplugEvents(std::make_unique<UdevMonitor>(), *hidapi_, notice_);
    return *events_;
}

std::string DeviceLink::finishImage() {
    // There is nothing to retry without a simulated tester, an image path or a recorded image
    // error.
    if (!tester_ || imagePath_.empty() || tester_->lastImageError().empty()) return {};
    std::string error;
    if (tester_->saveImage(error)) return {};
    return imageMessage(imagePath_, error);
}

}  // namespace veltra::sim
