// The simulated bus: device search, plug and unplug, restart, events, threads.

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/sim/sim_rig.h"

namespace veltra::sim {
namespace {

using testing::pattern;
using testing::SimRig;
using veltra::testing::report;
using Kind = DeviceEvent::Kind;

// Polls the one descriptor for input. The result is true only when poll reports it ready with
// POLLIN set, so a time-out (0) or an error (-1) both give false. A time-out of 0 checks without
// waiting.
bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

// Collects events until `count` have come. The poll limit only guards against a
// hang; nothing here depends on how long the wait takes.
std::vector<DeviceEvent> waitForEvents(SimulatedBus& bus, std::size_t count) {
    std::vector<DeviceEvent> events;
    // The loop ends once `count` events are in hand, or when a 30 s poll finds nothing; the result
    // may then hold fewer than `count`. One drain can return several events, so it may also hold
    // more.
    while (events.size() < count && readable(bus.fd(), 30000)) {
        for (DeviceEvent& e : bus.drain()) events.push_back(std::move(e));
    }
    return events;
}

// Each byte becomes one UTF-16 unit without decoding, so only single-byte (ASCII) text comes out
// as written.
std::u16string u16(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// One way to make the first device fail the search; `spoil` gets the bus and that device's index
// before the channel is built.
struct ImpostorCase {
    const char* name;
    std::function<void(SimulatedBus&, std::size_t)> spoil;
};

// A tester-like device that fails one of the four identity checks is passed
// over, and the real tester behind it is found.
TEST(SimulatedBus, DeviceSearchSkipsDevicesThatDoNotMatch) {
    // Builds a spoil function that starts from the genuine tester identity and applies one change,
    // so each impostor differs from a real tester in exactly one field.
    const auto identity = [](auto change) {
        return [change](SimulatedBus& bus, std::size_t i) {
            DeviceIdentity id = DeviceIdentity::tester();
            change(id);
            bus.setIdentity(i, id);
        };
    };
    // All but the last case alter the identity; "not openable" keeps it genuine and only makes
    // open() fail.
    const ImpostorCase cases[] = {
        {"wrong product string",
         identity([](DeviceIdentity& id) { id.product = u16("VarnholtLinkV5"); })},
        {"product string in lower case",
         identity([](DeviceIdentity& id) { id.product = u16("varnholtlinkv4"); })},
        {"product string above U+00FF",
         identity([](DeviceIdentity& id) { id.product[0] = u'\u0156'; })},
        {"wrong manufacturer",
         identity([](DeviceIdentity& id) { id.manufacturer = u16("www.example.org"); })},
        {"wrong vendor", identity([](DeviceIdentity& id) { id.vendorId = 0x04B5; })},
        {"wrong product id", identity([](DeviceIdentity& id) { id.productId = 0xE007; })},
        {"strings unreadable", identity([](DeviceIdentity& id) { id.stringsReadable = false; })},
        {"not openable", [](SimulatedBus& bus,
                            std::size_t i) { bus.setOpenStatus(i, OpenStatus::PermissionDenied); }},
    };
    // Each case gets a fresh bus and channel, so an impostor from an earlier case is never on the
    // bus.
    for (const ImpostorCase& c : cases) {
        SCOPED_TRACE(c.name);
        veltra::testing::WireLog log;
        veltra::testing::RecordingPacer pacer(log);
        SimulatedBus bus;
        bus.setReadTimeouts(ReadTimeouts::Immediate);
        const std::size_t impostor =
            bus.addTester(std::make_shared<SimulatedTester>(TesterImage::singleBoard(1)));
        c.spoil(bus, impostor);
        CUSBChannel channel(bus, pacer);
        // Reconnect returns true when no tester was taken; SimRig reads it the same way
        // (`connected = !Reconnect()`).
        EXPECT_TRUE(channel.Reconnect());  // alone, it is not found

        // The real tester gets a later index than the impostor, so the search must pass over the
        // first device rather than stop at it.
        const std::size_t real =
            bus.addTester(std::make_shared<SimulatedTester>(TesterImage::singleBoard(2)));
        EXPECT_FALSE(channel.Reconnect());
        EXPECT_EQ(channel.devicePath(), bus.path(real));
        channel.WriteRegister(kRegService, pattern(5));
        EXPECT_EQ(bus.tester(real)->registerBytes(kRegService), pattern(5));
        // The register write reached only the device the channel chose.
        EXPECT_NE(bus.tester(impostor)->registerBytes(kRegService), pattern(5));
    }
}

// After a refused open, the search fails and names the refused path in lastSearch(). Once opening
// is allowed again, the next search succeeds, so the refusal is not carried over.
TEST(SimulatedBus, PermissionDeniedIsReportedBySearch) {
    SimRig rig;
    rig.bus.setOpenStatus(rig.index, OpenStatus::PermissionDenied);
    EXPECT_TRUE(rig.channel.Reconnect());
    EXPECT_EQ(rig.channel.lastSearch().permissionDenied,
              std::vector<std::string>{rig.bus.path(rig.index)});
    rig.bus.setOpenStatus(rig.index, OpenStatus::Ok);
    EXPECT_FALSE(rig.channel.Reconnect());
}

// A device that is not a tester is listed with its vendor and product but never answers. Its path
// is the bus's first, "sim:hidraw0". With Immediate time-outs the 200 ms read returns 0 at once.
TEST(SimulatedBus, PlainDevicesEnumerateAndStaySilent) {
    SimulatedBus bus;
    bus.setReadTimeouts(ReadTimeouts::Immediate);
    const std::size_t mouse =
        bus.addDevice({0x046D, 0xC077, u16("Logitech"), u16("USB Optical Mouse"), true});
    const auto list = bus.enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "sim:hidraw0");
    EXPECT_EQ(list[0].vendorId, 0x046D);
    EXPECT_EQ(list[0].product, u16("USB Optical Mouse"));
    OpenStatus status;
    auto handle = bus.open(bus.path(mouse), status);
    ASSERT_TRUE(handle);
    EXPECT_EQ(status, OpenStatus::Ok);
    EXPECT_TRUE(handle->write(report({0xAA, 0x55, 0x24})));
    Payload payload;
    EXPECT_EQ(handle->read(payload, 200), 0);
    // bus.tester() gives nullptr for a plain device, so only testers have a simulated store.
    EXPECT_EQ(bus.tester(mouse), nullptr);
    EXPECT_FALSE(bus.open("sim:hidraw7", status));
    EXPECT_EQ(status, OpenStatus::NotFound);
}

// With two testers on the bus, the channel opens the lower index; the register pattern shows the
// other store kept its own bytes.
TEST(SimulatedBus, TwoTestersTheFirstIsOpenedAndTheOtherUntouched) {
    SimRig rig;
    const std::size_t second =
        rig.bus.addTester(std::make_shared<SimulatedTester>(TesterImage::multiBoard(2, 2, 2)));
    ASSERT_FALSE(rig.channel.Reconnect());
    EXPECT_EQ(rig.channel.devicePath(), rig.bus.path(rig.index));
    rig.channel.WriteRegister(kRegService, pattern(1));
    EXPECT_EQ(rig.tester->registerBytes(kRegService), pattern(1));
    EXPECT_NE(rig.bus.tester(second)->registerBytes(kRegService), pattern(1));

    // With the first tester gone, a new search falls to the second one, and its family is read
    // from the device itself.
    rig.bus.unplug(rig.index);
    ASSERT_FALSE(rig.channel.Reconnect());
    EXPECT_EQ(rig.channel.devicePath(), rig.bus.path(second));
    EXPECT_EQ(rig.channel.ReadFamily(), DeviceFamily::MultiBoard);
}

// Before the restart, this state is set in the tester: memory, a register, outputs powered up, a
// board selected, the trigger input at 0 and a stalled panel. `before` is a handle from the old
// connection.
TEST(SimulatedBus, RestartLeavesTheBusAndComesBackWithMemoryKept) {
    SimRig rig(TesterImage::multiBoard(2, 2));
    std::vector<std::uint8_t> data(64);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 3);
    rig.channel.WriteMemory(0x1234, data, 64);
    rig.channel.WriteRegister(kRegService, pattern(4));
    rig.channel.PowerUpSequence();
    rig.channel.SelectBoard(rig.tester->expansionAddress(0), 0x01);
    rig.tester->setTriggerInput(0);
    rig.tester->updatePanel(rig.tester->headPanel(1, 1),
                            [](SimulatedPanel& p) { p.setStalled(true); });
    OpenStatus status;
    auto before = rig.bus.open(rig.bus.path(rig.index), status);

    // SimRig uses Manual restart mode, so only the removal is queued; the tester stays away until
    // finishRestart.
    rig.channel.RestartDevice();
    const auto removal = rig.bus.drain();
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_EQ(removal[0].kind, Kind::Removal);
    EXPECT_EQ(removal[0].node, rig.bus.path(rig.index));
    EXPECT_FALSE(rig.bus.present(rig.index));
    EXPECT_TRUE(rig.bus.enumerate().empty());
    EXPECT_TRUE(rig.channel.Reconnect());

    // The tester comes back under the same path it left from.
    rig.bus.finishRestart(rig.index);
    const auto arrival = rig.bus.drain();
    ASSERT_EQ(arrival.size(), 1u);
    EXPECT_EQ(arrival[0].kind, Kind::Arrival);
    EXPECT_EQ(arrival[0].node, rig.bus.path(rig.index));

    // Handles from before the restart are dead; a new search finds the tester.
    Payload payload;
    EXPECT_FALSE(before->write(report({0xAA, 0x55, 0x24})));
    EXPECT_EQ(before->read(payload, 0), -1);
    ASSERT_FALSE(rig.channel.Reconnect());
    const Payload back = rig.channel.ReadMemory(0x1234, 64);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(rig.channel.ReadRegister(kRegService), pattern(4));
    // The reboot switched the outputs off and released the board; the input stays.
    IoBlock io;
    // A default IoBlock with only the trigger set to the input's 0, so every output
    // PowerUpSequence turned on must read back off.
    io.bytes[IoBlock::kTrigger] = 0;
    EXPECT_EQ(rig.channel.ReadIoBlock().bytes, io.bytes);
    EXPECT_FALSE(rig.tester->selection().has_value());
    // A restart is what cures a stalled measurement.
    EXPECT_FALSE(rig.tester->panel(rig.tester->headPanel(1, 1)).stalled());
}

// In Instant mode both events are queued before RestartDevice returns, so a single drain sees them
// in order without waiting.
TEST(SimulatedBus, InstantRestartGivesRemovalThenArrival) {
    SimRig rig;
    rig.bus.setRestartMode(RestartMode::Instant);
    rig.channel.RestartDevice();
    const auto events = rig.bus.drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Removal);
    EXPECT_EQ(events[1].kind, Kind::Arrival);
    EXPECT_FALSE(rig.channel.Reconnect());
}

// In Delayed mode the arrival comes from the bus's timer thread after 1 ms. waitForEvents polls
// the event fd instead of draining once, because a single drain right away could miss the arrival.
TEST(SimulatedBus, DelayedRestartArrivesFromTheTimer) {
    SimRig rig;
    rig.bus.setRestartMode(RestartMode::Delayed);
    rig.bus.setRestartDelay(std::chrono::milliseconds(1));
    rig.channel.RestartDevice();
    const auto events = waitForEvents(rig.bus, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Removal);
    EXPECT_EQ(events[1].kind, Kind::Arrival);
    EXPECT_TRUE(rig.bus.present(rig.index));
}

// An unplug while the restart is pending adds no second removal, since the tester is already away.
// The later finishRestart then brings nothing back. Only a plug restores it, with one arrival.
TEST(SimulatedBus, UnplugDuringRestartCancelsTheComingBack) {
    SimRig rig;
    rig.channel.RestartDevice();
    rig.bus.unplug(rig.index);
    rig.bus.finishRestart(rig.index);
    const auto events = rig.bus.drain();
    ASSERT_EQ(events.size(), 1u);  // the restart's removal only
    EXPECT_FALSE(rig.bus.present(rig.index));
    rig.bus.plug(rig.index);
    EXPECT_EQ(rig.bus.drain().size(), 1u);
    EXPECT_FALSE(rig.channel.Reconnect());
}

// `survivor` outlives the bus that made it. The restart sent through `first` is scheduled an hour
// ahead, so the test only finishes if destroying the bus drops that task instead of waiting for
// it.
TEST(SimulatedBus, DestroyingTheBusDropsAPendingRestartAndKillsHandles) {
    std::unique_ptr<HidHandle> survivor;
    auto tester = std::make_shared<SimulatedTester>(TesterImage::singleBoard());
    {
        SimulatedBus bus;
        bus.setRestartDelay(std::chrono::hours(1));
        bus.addTester(tester);
        bus.addTester(std::make_shared<SimulatedTester>(TesterImage::singleBoard(2)));
        OpenStatus status;
        auto first = bus.open(bus.path(0), status);
        survivor = bus.open(bus.path(1), status);
        ASSERT_TRUE(first && survivor);
        first->write(report({0xAA, 0x55, 0xFD}));  // restart, back in an hour
    }                                              // joins the timer without waiting for it
    Payload payload;
    // Every call on a handle whose bus is gone fails. This includes the 1000 ms read, since this
    // bus kept its default read time-outs.
    EXPECT_FALSE(survivor->write(report({0xAA, 0x55, 0x24})));
    EXPECT_EQ(survivor->read(payload, 1000), -1);
    std::uint16_t vid = 0, pid = 0;
    EXPECT_FALSE(survivor->attributes(vid, pid));
}

// Each unplug or plug that changes presence queues one event and makes the fd readable. A drain
// empties the queue and clears readability.
TEST(SimulatedBus, UnplugAndPlugSignalOnTheEventFd) {
    SimRig rig;
    EXPECT_FALSE(readable(rig.bus.fd(), 0));
    OpenStatus status;
    auto handle = rig.bus.open(rig.bus.path(rig.index), status);

    rig.bus.unplug(rig.index);
    rig.bus.unplug(rig.index);  // already gone: no second event
    EXPECT_TRUE(readable(rig.bus.fd(), 0));
    auto events = rig.bus.drain();
    EXPECT_FALSE(readable(rig.bus.fd(), 0));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Removal);
    EXPECT_TRUE(rig.bus.enumerate().empty());
    // Opening by path fails with NotFound while the tester is away, even though the index stays
    // valid.
    EXPECT_FALSE(rig.bus.open(rig.bus.path(rig.index), status));
    EXPECT_EQ(status, OpenStatus::NotFound);

    Payload payload;
    std::u16string text;
    EXPECT_FALSE(handle->write(report({0xAA, 0x55, 0x24})));
    EXPECT_EQ(handle->read(payload, 0), -1);
    EXPECT_FALSE(handle->productString(text));
    // A command to the missing tester decodes the previous reply, as on hardware.
    const RegisterBytes last = rig.channel.ReadRegister(kRegConfig);
    EXPECT_EQ(rig.channel.ReadRegister(kRegIdentity), last);

    rig.bus.plug(rig.index);
    events = rig.bus.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Arrival);
    EXPECT_EQ(handle->read(payload, 0), -1);  // still the old connection
    // Only a new search opens a fresh handle. The register then read is the tester's real one, not
    // a stale reply.
    ASSERT_FALSE(rig.channel.Reconnect());
    EXPECT_EQ(rig.channel.ReadRegister(kRegConfig), rig.tester->registerBytes(kRegConfig));
}

// With Real time-outs, a read of -1 would wait forever; the unplug must end it with -1. Otherwise
// join() never returns. If the unplug lands before the read starts, the dead handle gives -1 as
// well.
TEST(SimulatedBus, UnplugWakesAReaderThatWaits) {
    SimRig rig;
    rig.bus.setReadTimeouts(ReadTimeouts::Real);
    OpenStatus status;
    auto handle = rig.bus.open(rig.bus.path(rig.index), status);
    std::atomic<int> result{1};
    std::thread reader([&] {
        Payload payload;
        result = handle->read(payload, -1);  // no time-out at all
    });
    rig.bus.unplug(rig.index);
    reader.join();
    EXPECT_EQ(result, -1);
}

// StopScope links this thread's stop token to the wait. A requested stop ends the read with 0,
// which is different from the -1 of a lost device. `result` starts at 1 so the check proves the
// read returned.
TEST(SimulatedBus, StopEndsAWaitingRead) {
    SimRig rig;
    rig.bus.setReadTimeouts(ReadTimeouts::Real);
    OpenStatus status;
    auto handle = rig.bus.open(rig.bus.path(rig.index), status);
    std::atomic<int> result{1};
    std::jthread reader([&](std::stop_token stop) {
        StopScope scope(stop);
        Payload payload;
        result = handle->read(payload, -1);
    });
    reader.request_stop();
    reader.join();
    EXPECT_EQ(result, 0);
}

// Real time-outs must not change what a read returns when its reply is already on the wire.
TEST(SimulatedBus, RealTimeoutsStillAnswerAtOnceWhenAReplyIsThere) {
    SimRig rig;
    rig.bus.setReadTimeouts(ReadTimeouts::Real);
    EXPECT_EQ(rig.channel.ReadRegister(kRegConfig), rig.tester->registerBytes(kRegConfig));
}

// The program's threads on one channel, a test driver on the panels, and another
// device coming and going. Every register read must see one whole write.
TEST(SimulatedBus, ConcurrentUseKeepsCommandsWhole) {
    SimRig rig;
    const std::size_t other = rig.bus.addDevice({0x1234, 0x5678, u16("x"), u16("y"), true});
    // The acquisition loop and the ui loop each send several commands per round on the one shared
    // channel.
    constexpr int kRounds = 300;
    std::atomic<int> torn{0};
    std::thread acquisition([&] {
        for (int i = 0; i < kRounds; ++i) {
            rig.channel.ReadRawData();
            rig.channel.ReadIoBlock();
            rig.channel.SetPassLamp(static_cast<std::uint8_t>(i & 1));
        }
    });
    std::thread ui([&] {
        for (int i = 0; i < kRounds; ++i) {
            const auto seed = static_cast<std::uint8_t>(i % 3);
            rig.channel.WriteRegister(kRegService, pattern(seed));
            const RegisterBytes back = rig.channel.ReadRegister(kRegService);
            // Only the three seeds are ever written, so any other value is a mix of bytes from two
            // writes.
            if (back != pattern(0) && back != pattern(1) && back != pattern(2)) ++torn;
            // The address 64 * i stays below 65536 for every round (at most 64 * 299 = 19136).
            rig.channel.WriteMemory(static_cast<std::uint16_t>(64 * i), back, 64);
        }
    });
    std::thread driver([&] {
        for (int i = 0; i < kRounds; ++i) {
            rig.tester->setTriggerInput(static_cast<std::uint8_t>(i & 1));
            rig.tester->updatePanel(PanelRef::single(), [i](SimulatedPanel& p) {
                p.setStalled(i % 7 == 0);
                p.setOverride(i % 32, static_cast<std::uint16_t>(i));
            });
            rig.tester->setNoiseAmplitude(i % 10);
            (void)rig.tester->ioBlock();
            // The unrelated device alternates: odd rounds unplug it, even rounds plug it. Each
            // round's drain discards its events.
            if (i % 2)
                rig.bus.unplug(other);
            else
                rig.bus.plug(other);
            (void)rig.bus.drain();
        }
    });
    acquisition.join();
    ui.join();
    driver.join();
    EXPECT_EQ(torn, 0);
    // After all threads end, no reply is left on the wire; one left there would be a reply the
    // command that asked for it never took.
    EXPECT_EQ(rig.pendingReplies(), 0);
}

}  // namespace
}  // namespace veltra::sim
