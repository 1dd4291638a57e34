// veltractl's commands against the simulated tester.

#include "cli/commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sim/simulated_bus.h"
#include "tests/support/lossy_transport.h"
#include "tests/support/wire_log.h"

namespace veltra::cli {
namespace {

// Sends the channel through LossyTransport over the bus, so the first lostReplies replies can be
// dropped. Reads are immediate and restarts manual, as in CliRig, but testers are added per test,
// so a rig may have none.
struct Rig {
    explicit Rig(int lostReplies = 0) : lossy(bus, testing::LossyTransport::first(lostReplies)) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Manual);
    }
    // Clears both streams, then parses, prepares and executes argv. A UsageError from the first
    // two stages reaches the test uncaught.
    int run(std::vector<std::string> argv) {
        out.str("");
        err.str("");
        return executeCommand(prepareCommand(parseCommandLine(argv)), channel, bus, out, err);
    }
    // Returns the shared tester so the test can inspect its registers, store and I/O block after a
    // command.
    std::shared_ptr<sim::SimulatedTester> addTester(sim::TesterImage image) {
        auto tester = std::make_shared<sim::SimulatedTester>(std::move(image));
        bus.addTester(tester);
        return tester;
    }
    sim::SimulatedBus bus;
    testing::LossyTransport lossy;
    testing::WireLog log;
    testing::RecordingPacer pacer{log};
    CUSBChannel channel{lossy, pacer};
    std::ostringstream out;
    std::ostringstream err;
};

// A 2 x 4 multi-board image must be reported with 4 as EXPANDBOARDCOL and the delay counter off.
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
    // Two bytes given to register 249 replace bytes 0 and 1 of kRegConfig, while bytes 2 to 63
    // keep their earlier values, so the command reads before it writes.
    ASSERT_EQ(rig.run({"write-register", "249", "45", "01"}), kExitOk);
    const RegisterBytes after = tester->registerBytes(kRegConfig);
    EXPECT_EQ(after[0], 0x45);
    EXPECT_EQ(after[1], 0x01);
    EXPECT_TRUE(std::equal(after.begin() + 2, after.end(), before.begin() + 2));

    ASSERT_EQ(rig.run({"read-register", "249"}), kExitOk);
    EXPECT_EQ(rig.out.str().substr(0, 6), "45 01 ");
    // Each of the 64 bytes prints as two hex digits plus one separator, 64 × 3 = 192 characters.
    EXPECT_EQ(rig.out.str().size(), 64u * 3);  // 64 bytes, spaces, newline
}

TEST(Commands, MemoryAndRawData) {
    Rig rig;
    auto tester = rig.addTester(sim::TesterImage::singleBoard());
    // Three bytes are written at 0x6FC0. Reading four shows the fourth address untouched by the
    // write.
    ASSERT_EQ(rig.run({"write-memory", "0x6FC0", "01 02 03"}), kExitOk);
    ASSERT_EQ(rig.run({"read-memory", "0x6FC0", "4"}), kExitOk);
    EXPECT_EQ(rig.out.str(), "01 02 03 03\n");  // the fourth keeps its factory value

    // The panel's override at index 0 is set to 4660, which must open raw's output.
    tester->updatePanel(sim::PanelRef::single(),
                        [](sim::SimulatedPanel& p) { p.setOverride(0, 4660); });
    ASSERT_EQ(rig.run({"raw"}), kExitOk);
    EXPECT_EQ(rig.out.str().substr(0, 5), "4660 ");
}

TEST(Commands, NoTesterAndNoPermissionAreExplained) {
    Rig rig;
    // First with no tester at all, then with a tester the bus refuses with PermissionDenied. Both
    // exit kExitNoTester, and the second names the udev rules file and the reload command.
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
    // A device that is not a tester is added first; list must print the tester alone.
    rig.bus.addDevice(sim::DeviceIdentity{0x046D, 0xC52B, u"Logi", u"Receiver"});
    auto tester = rig.addTester(sim::TesterImage::singleBoard());
    ASSERT_EQ(rig.run({"list"}), kExitOk);
    EXPECT_EQ(rig.out.str(),
              "sim:hidraw1  04b4:e006  \"www.veltra-instruments.example\"  \"VarnholtLinkV4\"\n");

    // set-io 8 1 sets the buzzer byte, IoBlock::kBuzzer, which io then reports.
    ASSERT_EQ(rig.run({"set-io", "8", "1"}), kExitOk);
    EXPECT_EQ(tester->ioBlock().bytes[IoBlock::kBuzzer], 1);
    ASSERT_EQ(rig.run({"io"}), kExitOk);
    EXPECT_NE(rig.out.str().find("buzzer (8):        1"), std::string::npos);
}

// A tester that does not answer: no command prints data, and no
// read-modify-write writes anything. Before, write-register 254 41 wrote 41
// and 63 bytes of another command's answer (or zeros) over the identity.
TEST(Commands, ASilentTesterGetsNothingWrittenAndExits3) {
    const struct {
        std::vector<std::string> argv;
        const char* operation;
    } cases[] = {
        {{"write-register", "254", "41"},
         "write-register 254: the tester did not answer the read; nothing was written"},
        {{"set-io", "8", "1"},
         "set-io 8 1: the tester did not answer the read; nothing was written"},
        {{"read-register", "249"}, "read-register 249: the tester did not answer"},
        {{"read-memory", "0", "8"}, "read-memory 0 8: the tester did not answer"},
        {{"io"}, "io: the tester did not answer"},
        {{"raw"}, "raw: the tester did not answer"},
        {{"firmware"}, "firmware: the tester did not answer"},
        {{"info"}, "info (device type): the tester did not answer"},
        {{"head"}, "head (device type): the tester did not answer"},
        {{"power-up"},
         "power-up: the tester did not answer an I/O block read; not every output was written"},
    };
    // Each case gets a fresh rig. It first reads register 254 successfully, so a real reply has
    // passed through, and then every reply is dropped. The command must exit kExitNoAnswer with
    // nothing on out and exactly the expected line on err. The tester's store and I/O block must
    // also equal the snapshots.
    for (const auto& c : cases) {
        Rig rig;
        auto tester = rig.addTester(sim::TesterImage::singleBoard());
        // Something for a stale receive buffer to hold.
        ASSERT_EQ(rig.run({"read-register", "254"}), kExitOk);
        tester->setReplyDropProbability(1.0);
        const sim::TesterStore before = tester->store();
        const IoBlock ioBefore = tester->ioBlock();

        EXPECT_EQ(rig.run(c.argv), kExitNoAnswer) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(rig.out.str(), "") << c.operation;
        EXPECT_EQ(rig.err.str(), std::string("veltractl: ") + c.operation + "\n");
        EXPECT_TRUE(tester->store() == before) << c.operation;
        EXPECT_EQ(tester->ioBlock().bytes, ioBefore.bytes) << c.operation;
    }
}

// info asks for the device type as often as the connection does.
TEST(Commands, InfoRetriesTheDeviceTypeAfterLostReplies) {
    // With kIdentityAttempts - 1 replies lost, only the last allowed attempt is answered. If there
    // were three attempts, say, two would be lost and the third would succeed.
    Rig rig(CUSBChannel::kIdentityAttempts - 1);
    rig.addTester(sim::TesterImage::multiBoard(2, 4));
    ASSERT_EQ(rig.run({"info"}), kExitOk) << rig.err.str();
    EXPECT_NE(rig.out.str().find("device type:       VELTRACONDUCTPLU (multi-board)"),
              std::string::npos)
        << rig.out.str();
}

// A distributor code holding "ESC ] 0 ;" retitled the terminal; device text now
// reaches it escaped.
TEST(Commands, DeviceTextReachesTheTerminalEscaped) {
    Rig rig;
    sim::TesterImage image = sim::TesterImage::singleBoard();
    RegisterBytes& identity = image.store.reg(kRegIdentity);
    const std::string code = "\x1b]0;X\x07\\";
    // Bytes 32 to 47 of the identity are zeroed, then the code is copied in from byte 32.
    std::fill(identity.begin() + 32, identity.begin() + 48, 0);
    std::copy(code.begin(), code.end(), identity.begin() + 32);
    rig.addTester(std::move(image));
    rig.bus.addDevice(sim::DeviceIdentity{kTesterVendorId, kTesterProductId, u"Evil\x1b[2J\u009b",
                                          u"Link\r", true});

    ASSERT_EQ(rig.run({"info"}), kExitOk);
    const std::string info = rig.out.str();
    EXPECT_NE(info.find("distributor code:  \\x1b]0;X\\x07\\\\\n"), std::string::npos) << info;
    ASSERT_EQ(rig.run({"list"}), kExitOk);
    const std::string list = rig.out.str();
    EXPECT_NE(list.find("\"Evil\\x1b[2J\\u009b\"  \"Link\\x0d\""), std::string::npos) << list;
    // Neither output may hold a raw escape, bell or carriage return byte.
    for (const std::string& text : {info, list}) {
        EXPECT_EQ(text.find_first_of("\x1b\x07\r"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace veltra::cli
