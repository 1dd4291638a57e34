#pragma once
// A simulated tester on a simulated bus, driven by the program's own CUSBChannel.
// Reads never wait (nothing pending times out at once), pauses are recorded, and a
// restart stays away until the test brings the tester back.

#include <memory>

#include "device/usb_channel.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"
#include "tests/support/wire_log.h"

namespace veltra::sim::testing {

struct SimRig {
    explicit SimRig(TesterImage image = TesterImage::singleBoard())
        : tester(std::make_shared<SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(ReadTimeouts::Immediate);
        bus.setRestartMode(RestartMode::Manual);
        index = bus.addTester(tester);
        connected = !channel.Reconnect();
    }

    // Replies waiting on the wire, counted (and taken) through a second handle.
    int pendingReplies() {
        OpenStatus status;
        auto handle = bus.open(bus.path(index), status);
        int count = 0;
        Payload payload;
        while (handle && handle->read(payload, 0) > 0) ++count;
        return count;
    }

    // The payload of the last reply the channel took.
    Payload lastReply() const {
        Payload payload;
        std::copy(channel.receiveBuffer().begin() + 1, channel.receiveBuffer().end(),
                  payload.begin());
        return payload;
    }

    veltra::testing::WireLog log;
    veltra::testing::RecordingPacer pacer{log};
    SimulatedBus bus;
    std::shared_ptr<SimulatedTester> tester;
    CUSBChannel channel{bus, pacer};
    std::size_t index = 0;
    bool connected = false;
};

inline RegisterBytes pattern(std::uint8_t seed) {
    RegisterBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed * 7 + i * 13 + 1);
    }
    return bytes;
}

}  // namespace veltra::sim::testing
