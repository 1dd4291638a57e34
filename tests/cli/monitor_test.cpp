// The headless monitor on the simulated tester: verdict lines, outputs as
// written, a stall restart that it follows through removal and arrival, and the
// ways it ends (cycles done, time-out, untestable tester, Ctrl+C).

#include "cli/monitor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "cli/commands.h"
#include "records/record_store.h"
#include "sim/simulated_bus.h"
#include "tests/records/records_fixture.h"
#include "tests/support/lossy_transport.h"
#include "tests/support/wire_log.h"

namespace veltra::cli {
namespace {

// Holds every pause of the connection's worker until the connection is
// stopped: a greeting that never gets to a cycle. Pauses on other threads
// pass at once.
class HoldingPacer final : public Pacer {
public:
    void pause(Millis) override {
        if (StopScope::current().stop_possible()) stopAwareSleep(std::chrono::hours(1));
    }
};

struct MonitorRig {
    explicit MonitorRig(sim::TesterImage image,
                        testing::LossyTransport::Choice lose = testing::LossyTransport::first(0))
        : lossy(bus, std::move(lose)),
          tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Instant);
        tester->setNoiseAmplitude(0);
        bus.addTester(tester);
    }
    int run(std::optional<std::uint64_t> cycles,
            std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return runMonitor(channel, bus, MonitorOptions{cycles, timeout}, stop, out, err);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }

    sim::SimulatedBus bus;
    testing::LossyTransport lossy;
    std::shared_ptr<sim::SimulatedTester> tester;
    testing::WireLog log;
    testing::RecordingPacer pacer{log};
    CUSBChannel channel{lossy, pacer};
    std::atomic<int> stop{0};
    std::ostringstream out;
    std::ostringstream err;
};

TEST(Monitor, PrintsEveryHeadsVerdictAndTheOutputsPerCycle) {
    MonitorRig rig(sim::TesterImage::multiBoard(2, 4));
    rig.tester->updatePanel(rig.tester->headPanel(1, 2),
                            [](sim::SimulatedPanel& p) { p.setOverride(7, 60000); });
    ASSERT_EQ(rig.run(3), kExitOk);
    const auto lines = rig.lines();
    ASSERT_EQ(lines.size(), 3u) << rig.out.str();
    EXPECT_EQ(lines[2], "cycle 3: PASS PASS PASS PASS PASS PASS FAIL PASS  buzzer 1 fail 1 pass 0");
    EXPECT_NE(rig.err.str().find("VELTRACONDUCTPLU, 2 x 4 heads"), std::string::npos);
    // Closing switches the outputs off.
    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(io.bytes[IoBlock::kBuzzer], 0);
    EXPECT_EQ(io.bytes[IoBlock::kFailLamp], 0);
    EXPECT_EQ(io.bytes[IoBlock::kSupplyB], 0);
}

TEST(Monitor, FollowsAStallRestartAndGoesOn) {
    MonitorRig rig(sim::TesterImage::singleBoard());
    rig.tester->updatePanel(sim::PanelRef::single(),
                            [](sim::SimulatedPanel& p) { p.setStalled(true); });
    ASSERT_EQ(rig.run(3), kExitOk);
    const auto lines = rig.lines();
    ASSERT_EQ(lines.size(), 3u) << rig.out.str();
    // The stalled cycle reads zeros: it fails, or, when the restart's removal
    // comes before its outputs, it is cut short and not reported at all. Either
    // way it never passes, and after the restart the head passes.
    if (lines[0].substr(0, 13) != "cycle 1: FAIL") {
        EXPECT_EQ(lines[0], "cycle 1: PASS  buzzer 0 fail 0 pass 1");
    }
    EXPECT_EQ(lines[1].substr(0, 13), "cycle 2: PASS");
    EXPECT_EQ(rig.tester->restartCommands(), 1u);
    EXPECT_EQ(lines[2], "cycle 3: PASS  buzzer 0 fail 0 pass 1");
    EXPECT_NE(rig.err.str().find("disconnected"), std::string::npos);
}

TEST(Monitor, AReadingWithoutReplyPrintsNoDataAndKeepsThePassLampOff) {
    MonitorRig rig(sim::TesterImage::singleBoard());
    // The second raw reading goes unanswered; every other command is answered.
    struct LoseSecondReading final : ReportObserver {
        sim::SimulatedTester* tester = nullptr;
        int readings = 0;
        void onReport(Direction d, const Report& r) override {
            if (d != Direction::Sent || r[1] != 0xAA || r[2] != 0x55) return;
            const bool lost = r[3] == CMD_READ_RAW_DATA && ++readings == 2;
            tester->setReplyDropProbability(lost ? 1.0 : 0.0);
        }
    } lose;
    lose.tester = rig.tester.get();
    rig.channel.setObserver(&lose);
    ASSERT_EQ(rig.run(3), kExitOk);
    const auto lines = rig.lines();
    ASSERT_EQ(lines.size(), 3u) << rig.out.str();
    EXPECT_EQ(lines[0], "cycle 1: PASS  buzzer 0 fail 0 pass 1");
    EXPECT_EQ(lines[1], "cycle 2: NODATA  buzzer 1 fail 1 pass 0");
    EXPECT_EQ(lines[2], "cycle 3: PASS  buzzer 0 fail 0 pass 1");
}

// The bytes printed are those in the tester: a buzzer write whose I/O block
// read went unanswered wrote nothing and is not shown as written.
TEST(Monitor, PrintsTheOutputBytesAsWritten) {
    // In each cycle the second I/O block read after the raw data is the
    // buzzer's read-modify-write.
    int ioReads = -1;  // not counting before the first raw reading
    MonitorRig rig(sim::TesterImage::singleBoard(), [&ioReads](std::uint8_t code, std::uint8_t) {
        if (code == CMD_READ_RAW_DATA) ioReads = 0;
        return code == CMD_READ_IO_BLOCK && ioReads >= 0 && ++ioReads == 2;
    });
    rig.tester->updatePanel(sim::PanelRef::single(),
                            [](sim::SimulatedPanel& p) { p.setOverride(3, 60000); });
    ASSERT_EQ(rig.run(2), kExitOk);
    const auto lines = rig.lines();
    ASSERT_EQ(lines.size(), 2u) << rig.out.str();
    EXPECT_EQ(
        lines[1],
        "cycle 2: FAIL  buzzer 0 fail 1 pass 0  (not all written: the tester did not answer)");
}

// A tester that never answers is restarted again and again; the time-out ends
// the wait with status 3, and no verdict was ever printed.
TEST(Monitor, ASilentTesterEndsWithStatus3AndNoVerdict) {
    MonitorRig rig(sim::TesterImage::multiBoard(2, 4));
    rig.tester->setReplyDropProbability(1.0);
    EXPECT_EQ(rig.run(3, Millis(300)), kExitNoAnswer);
    EXPECT_EQ(rig.out.str(), "");
    EXPECT_NE(rig.err.str().find("the tester is not answering"), std::string::npos)
        << rig.err.str();
    EXPECT_NE(rig.err.str().find("veltractl: monitor: no test cycle within 300 ms"),
              std::string::npos)
        << rig.err.str();
    EXPECT_GE(rig.tester->restartCommands(), 1u);
}

TEST(Monitor, AnUntestableTesterEndsAtOnceWithStatus1) {
    const struct {
        const char* name;
        std::function<void(sim::TesterImage&)> change;
        const char* message;
    } cases[] = {
        {"unknown device type",
         [](sim::TesterImage& image) {
             RegisterBytes& identity = image.store.reg(kRegIdentity);
             std::fill(identity.begin() + 48, identity.end(), 0);
             std::copy_n("OTHERTYPE", 9, identity.begin() + 48);
         },
         "veltractl: monitor: device type 'OTHERTYPE' is not a known tester type"},
        {"refused layout", [](sim::TesterImage& image) { image.store.reg(kRegConfig)[26] = 10; },
         "veltractl: monitor: expansion layout refused"},
    };
    for (const auto& c : cases) {
        sim::TesterImage image = sim::TesterImage::multiBoard(2, 4);
        c.change(image);
        MonitorRig rig(std::move(image));
        EXPECT_EQ(rig.run(3), kExitNoTester) << c.name;
        EXPECT_EQ(rig.out.str(), "") << c.name;
        EXPECT_NE(rig.err.str().find(c.message), std::string::npos) << rig.err.str();
    }
}

TEST(Monitor, GivesUpWhenNoCycleComes) {
    {
        MonitorRig rig(sim::TesterImage::singleBoard());
        HoldingPacer holding;
        CUSBChannel channel(rig.lossy, holding);
        const int status = runMonitor(channel, rig.bus, MonitorOptions{3, Millis(100)}, rig.stop,
                                      rig.out, rig.err);
        EXPECT_EQ(status, kExitNoAnswer);
        EXPECT_NE(rig.err.str().find("veltractl: monitor: no test cycle within 100 ms"),
                  std::string::npos)
            << rig.err.str();
    }
    {
        // No tester at all: with a cycle count the wait is bounded too.
        MonitorRig rig(sim::TesterImage::singleBoard());
        rig.bus.unplug(0);
        EXPECT_EQ(rig.run(3, Millis(100)), kExitNoTester);
        EXPECT_NE(rig.err.str().find("veltractl: monitor: no tester within 100 ms"),
                  std::string::npos)
            << rig.err.str();
    }
}

// A layout load that takes longer than the time-out, head after head, is no
// silence: the monitor goes on to its cycles. Each head's memory reads here
// take about 0.3 s, eight heads well over the time-out.
TEST(Monitor, ASlowLayoutLoadIsNotTakenForSilence) {
    class SlowMemoryPacer final : public Pacer {
    public:
        void pause(Millis duration) override {
            if (duration == CUSBChannel::kMemoryPause) stopAwareSleep(Millis(60));
        }
    };
    MonitorRig rig(sim::TesterImage::multiBoard(2, 4));
    SlowMemoryPacer slow;
    CUSBChannel channel(rig.lossy, slow);
    EXPECT_EQ(
        runMonitor(channel, rig.bus, MonitorOptions{1, Millis(1200)}, rig.stop, rig.out, rig.err),
        kExitOk)
        << rig.err.str();
    EXPECT_EQ(rig.lines().size(), 1u) << rig.out.str();
}

// Without device events (no udev monitor) the wait still waits: the loop
// looked at the source millions of times a second before.
TEST(Monitor, WaitsWithoutSpinningWhenThereAreNoDeviceEvents) {
    class NoEvents final : public DeviceEventSource {
    public:
        int fd() const override {
            ++looks;
            return -1;
        }
        std::vector<DeviceEvent> drain() override { return {}; }
        mutable int looks = 0;
    } none;
    MonitorRig rig(sim::TesterImage::singleBoard());
    rig.bus.unplug(0);
    EXPECT_EQ(
        runMonitor(rig.channel, none, MonitorOptions{1, Millis(300)}, rig.stop, rig.out, rig.err),
        kExitNoTester);
    EXPECT_LT(none.looks, 100);
}

// Ctrl+C: the outputs go off, the status is 128 + SIGINT.
TEST(Monitor, InterruptSwitchesTheOutputsOffAndEnds130) {
    MonitorRig rig(sim::TesterImage::singleBoard());
    rig.tester->updatePanel(sim::PanelRef::single(),
                            [](sim::SimulatedPanel& p) { p.setOverride(3, 60000); });
    std::thread interrupt([&rig] {
        // Once the fail lamp is on, the test is running.
        while (rig.tester->ioBlock().bytes[IoBlock::kFailLamp] == 0) std::this_thread::yield();
        rig.stop.store(SIGINT);
    });
    const int status = rig.run(std::nullopt);
    interrupt.join();
    EXPECT_EQ(status, 130);
    const IoBlock io = rig.tester->ioBlock();
    for (std::size_t byte : {IoBlock::kBuzzer, IoBlock::kFailLamp, IoBlock::kPassLamp,
                             IoBlock::kSupplyA, IoBlock::kSupplyB}) {
        EXPECT_EQ(io.bytes[byte], 0) << byte;
    }
}

TEST(Monitor, KeepsTestRecordsWithRecord) {
    MonitorRig rig(sim::TesterImage::multiBoard(1, 2));
    rig.tester->updatePanel(rig.tester->headPanel(0, 1),
                            [](sim::SimulatedPanel& p) { p.setOverride(3, 60000); });
    veltra::testing::TempFolder dir;
    const std::string path = dir.file("records.sqlite3");
    ASSERT_EQ(runMonitor(rig.channel, rig.bus, MonitorOptions{4, std::chrono::seconds(30), path},
                         rig.stop, rig.out, rig.err),
              kExitOk);
    // One episode per head after 3 cycles, stored before the monitor returns.
    std::vector<TestRecord> records;
    RecordStore::openForReading(path)->forEach({},
                                               [&](const TestRecord& r) { records.push_back(r); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].verdict, HeadVerdict::Pass);
    EXPECT_EQ(records[1].col, 1);
    EXPECT_EQ(records[1].verdict, HeadVerdict::Fail);
    EXPECT_EQ(records[1].above, 1u << 3);
    EXPECT_NE(rig.err.str().find("test records: 2 taken"), std::string::npos) << rig.err.str();
}

}  // namespace
}  // namespace veltra::cli
