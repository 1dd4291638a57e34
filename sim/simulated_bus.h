#pragma once
// A USB bus with simulated HID devices: testers (answered by a SimulatedTester)
// and plain devices of other makes, served through the same transport and
// device-event interfaces as the real hidapi transport and udev monitor.
//
// Devices are enumerated in the order they were added, at paths "sim:hidraw<i>".
// Unplugging (or a tester's restart) emits a Removal event and kills every handle
// opened before it: writes return false, reads -1. A restarting tester comes back
// after the restart delay with an Arrival event (or at once, or when the test
// says so). Thread-safe; handles stay safe to use after the bus is gone (they
// then fail like unplugged ones).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device_events.h"
#include "device/hid_transport.h"
#include "sim/simulated_tester.h"

namespace veltra::sim {

// What a device shows of itself before and after it is opened.
struct DeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::u16string manufacturer;
    std::u16string product;
    bool stringsReadable = true;

    // The tester's own identity (vendor, product and both strings).
    static DeviceIdentity tester();
};

enum class RestartMode {
    Delayed,  // back after restartDelay (the default), like the hardware
    Instant,  // Removal and Arrival at once
    Manual,   // stays away until finishRestart()
};

enum class ReadTimeouts {
    Real,       // a read with nothing pending waits up to its time-out (stop-aware)
    Immediate,  // it returns 0 at once; for tests
};

class SimulatedBus final : public HidTransport, public DeviceEventSource {
public:
    static constexpr std::chrono::milliseconds kDefaultRestartDelay{1000};

    SimulatedBus();
    // Stops the restart timer (pending re-arrivals are dropped) and joins it.
    ~SimulatedBus() override;
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    // Returns the device index. A device added present emits no event (it was
    // there before anyone listened); plug() it later otherwise.
    std::size_t addTester(std::shared_ptr<SimulatedTester> tester, bool present = true);
    std::size_t addDevice(DeviceIdentity identity, bool present = true);

    std::size_t deviceCount() const;
    std::string path(std::size_t index) const;
    // Null for a plain device. Throws std::out_of_range for a bad index (so do
    // all per-device calls).
    std::shared_ptr<SimulatedTester> tester(std::size_t index) const;
    DeviceIdentity identity(std::size_t index) const;
    void setIdentity(std::size_t index, DeviceIdentity identity);
    // OpenStatus::Ok makes it openable again.
    void setOpenStatus(std::size_t index, OpenStatus status);
    bool present(std::size_t index) const;

    void plug(std::size_t index);
    void unplug(std::size_t index);
    // Brings back a tester that is away restarting (Manual mode, or early).
    void finishRestart(std::size_t index);

    void setRestartMode(RestartMode mode);
    void setRestartDelay(std::chrono::milliseconds delay);
    void setReadTimeouts(ReadTimeouts mode);

    // HidTransport
    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override;

    // DeviceEventSource
    int fd() const override;
    std::vector<DeviceEvent> drain() override;

    class Core;  // shared with the handles

private:
    std::shared_ptr<Core> core_;
};

}  // namespace veltra::sim
