// The headless monitor on the simulated tester: verdict lines, outputs, and a
// stall restart that it follows through removal and arrival.

#include "cli/monitor.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "sim/simulated_bus.h"
#include "tests/support/wire_log.h"

namespace veltra::cli {
namespace {

struct MonitorRig {
    explicit MonitorRig(sim::TesterImage image)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Instant);
        tester->setNoiseAmplitude(0);
        bus.addTester(tester);
    }
    int run(std::uint64_t cycles) {
        return runMonitor(channel, bus, MonitorOptions{cycles}, stop, out, err);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }

    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    testing::WireLog log;
    testing::RecordingPacer pacer{log};
    CUSBChannel channel{bus, pacer};
    std::atomic<bool> stop{false};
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

}  // namespace
}  // namespace veltra::cli
