// veltractl's commands against the simulated tester.

#include "cli/commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sim/simulated_bus.h"
#include "tests/support/wire_log.h"

namespace veltra::cli {
namespace {

struct Rig {
    Rig() {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Manual);
    }
    int run(std::vector<std::string> argv) {
        out.str("");
        err.str("");
        return executeCommand(prepareCommand(parseCommandLine(argv)), channel, bus, out, err);
    }
    std::shared_ptr<sim::SimulatedTester> addTester(sim::TesterImage image) {
        auto tester = std::make_shared<sim::SimulatedTester>(std::move(image));
        bus.addTester(tester);
        return tester;
    }
    sim::SimulatedBus bus;
    testing::WireLog log;
    testing::RecordingPacer pacer{log};
    CUSBChannel channel{bus, pacer};
    std::ostringstream out;
    std::ostringstream err;
};

TEST(Commands, InfoDescribesTheTester) {
    Rig rig;
    rig.addTester(sim::TesterImage::multiBoard(2, 4));
    ASSERT_EQ(rig.run({"info"}), kExitOk);
    const std::string text = rig.out.str();
    EXPECT_NE(text.find("VELTRACONDUCTPLU (multi-board)"), std::string::npos) << text;
    EXPECT_NE(text.find("distributor code:  BRASTEL"), std::string::npos);
    EXPECT_NE(text.find("EXPANDBOARDCOL:    4"), std::string::npos);
    EXPECT_NE(text.find("delay counter:     off"), std::string::npos);
}

TEST(Commands, WriteRegisterKeepsTheBytesNotGiven) {
    Rig rig;
    auto tester = rig.addTester(sim::TesterImage::singleBoard());
    const RegisterBytes before = tester->registerBytes(kRegConfig);
    ASSERT_EQ(rig.run({"write-register", "249", "0x4501"}), kExitOk);
    const RegisterBytes after = tester->registerBytes(kRegConfig);
    EXPECT_EQ(after[0], 0x45);
    EXPECT_EQ(after[1], 0x01);
    EXPECT_TRUE(std::equal(after.begin() + 2, after.end(), before.begin() + 2));

    ASSERT_EQ(rig.run({"read-register", "249"}), kExitOk);
    EXPECT_EQ(rig.out.str().substr(0, 6), "45 01 ");
    EXPECT_EQ(rig.out.str().size(), 64u * 3);  // 64 bytes, spaces, newline
}

TEST(Commands, MemoryAndRawData) {
    Rig rig;
    auto tester = rig.addTester(sim::TesterImage::singleBoard());
    ASSERT_EQ(rig.run({"write-memory", "0x6FC0", "01 02 03"}), kExitOk);
    ASSERT_EQ(rig.run({"read-memory", "0x6FC0", "4"}), kExitOk);
    EXPECT_EQ(rig.out.str(), "01 02 03 03\n");  // the fourth keeps its factory value

    tester->updatePanel(sim::PanelRef::single(),
                        [](sim::SimulatedPanel& p) { p.setOverride(0, 4660); });
    ASSERT_EQ(rig.run({"raw"}), kExitOk);
    EXPECT_EQ(rig.out.str().substr(0, 5), "4660 ");
}

TEST(Commands, NoTesterAndNoPermissionAreExplained) {
    Rig rig;
    EXPECT_EQ(rig.run({"raw"}), kExitNoTester);
    EXPECT_NE(rig.err.str().find("no tester found"), std::string::npos);

    rig.addTester(sim::TesterImage::singleBoard());
    rig.bus.setOpenStatus(0, OpenStatus::PermissionDenied);
    EXPECT_EQ(rig.run({"raw"}), kExitNoTester);
    EXPECT_NE(rig.err.str().find("70-veltra-tester.rules"), std::string::npos) << rig.err.str();
    EXPECT_NE(rig.err.str().find("udevadm control --reload-rules"), std::string::npos);
}

TEST(Commands, ListShowsOnlyTesterIdsAndSetIoChangesOneByte) {
    Rig rig;
    rig.bus.addDevice(sim::DeviceIdentity{0x046D, 0xC52B, u"Logi", u"Receiver"});
    auto tester = rig.addTester(sim::TesterImage::singleBoard());
    ASSERT_EQ(rig.run({"list"}), kExitOk);
    EXPECT_EQ(rig.out.str(),
              "sim:hidraw1  04b4:e006  \"www.veltra-instruments.example\"  \"VarnholtLinkV4\"\n");

    ASSERT_EQ(rig.run({"set-io", "8", "1"}), kExitOk);
    EXPECT_EQ(tester->ioBlock().bytes[IoBlock::kBuzzer], 1);
    ASSERT_EQ(rig.run({"io"}), kExitOk);
    EXPECT_NE(rig.out.str().find("buzzer (8):        1"), std::string::npos);
}

}  // namespace
}  // namespace veltra::cli
