// veltractl one-key against the simulated tester: every head's measured values
// become its reference in the tester, the limits follow the set method, and
// the output names what was written per head.

#include "cli/one_key.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "dialogs/one_key_setting.h"
#include "sim/simulated_bus.h"
#include "tests/support/at_command.h"
#include "tests/support/no_pause.h"

namespace veltra::cli {
namespace {

struct Rig {
    explicit Rig(sim::TesterImage image)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Manual);
        tester->setNoiseAmplitude(0);
        bus.addTester(tester);
    }
    int run() {
        EXPECT_FALSE(channel.Reconnect());
        return runOneKey(channel, out, err);
    }
    ChannelValues memoryValues(std::uint16_t address) const {
        return decodeLe16Array(tester->memory(address, 64));
    }

    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    testing::NoPause pacer;
    CUSBChannel channel{bus, pacer};
    std::ostringstream out;
    std::ostringstream err;
};

void raise(sim::SimulatedTester& tester, sim::PanelRef panel, int delta) {
    tester.updatePanel(panel, [delta](sim::SimulatedPanel& p) {
        RawValues values = p.baseline();
        for (auto& v : values) v = static_cast<std::uint16_t>(v + delta);
        p.setBaseline(values);
    });
}

TEST(OneKeyCommand, MultiBoardTeachesEveryHeadItsMeasuredValues) {
    Rig rig(sim::TesterImage::multiBoard(2, 4));
    for (int k = 0; k < 8; ++k) raise(*rig.tester, rig.tester->headPanel(k / 4, k % 4), 100 * k);
    // Every board's block carries the factory method; the load leaves the last one cached.
    const BoardBlock block{[&] {
        BoardBlock b;
        const auto bytes = rig.tester->memory(boardBlockAddress(7), BoardBlock::kSize);
        std::copy(bytes.begin(), bytes.end(), b.bytes.begin());
        return b;
    }()};

    ASSERT_EQ(rig.run(), kExitOk) << rig.err.str();

    for (int k = 0; k < 8; ++k) {
        const ChannelValues measured =
            rig.tester->panel(rig.tester->headPanel(k / 4, k % 4)).baseline();
        const HeadLimits limits = deriveOneKeyLimits(measured, LimitMethod::of(block));
        const auto base = static_cast<std::uint16_t>(256 * k + 256);
        EXPECT_EQ(rig.memoryValues(base), measured) << "board " << k;
        EXPECT_EQ(rig.memoryValues(base + 64), limits.high) << "board " << k;
        EXPECT_EQ(rig.memoryValues(base + 128), limits.low) << "board " << k;
    }
    const std::string text = rig.out.str();
    EXPECT_NE(text.find("entry 5: head row 1 col 1, board address index 0 group 5 (board 5)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Onekey setting completed!"), std::string::npos);
}

TEST(OneKeyCommand, SingleBoardWritesTheRegisters) {
    Rig rig(sim::TesterImage::singleBoard());
    raise(*rig.tester, sim::PanelRef::single(), 500);

    ASSERT_EQ(rig.run(), kExitOk) << rig.err.str();

    const ChannelValues measured = rig.tester->panel(sim::PanelRef::single()).baseline();
    EXPECT_EQ(decodeLe16Array(rig.tester->registerBytes(kRegReference)), measured);
    EXPECT_NE(rig.out.str().find("head row 0 col 0 (registers 250..252)"), std::string::npos);
}

TEST(OneKeyCommand, UnknownDeviceTypeWritesNothing) {
    sim::TesterImage image = sim::TesterImage::singleBoard();
    std::fill(image.store.reg(kRegIdentity).begin() + 48, image.store.reg(kRegIdentity).end(), 0);
    image.store.reg(kRegIdentity)[48] = 'X';
    Rig rig(image);
    const RegisterBytes reference = rig.tester->registerBytes(kRegReference);

    EXPECT_EQ(rig.run(), kExitNoTester);

    EXPECT_EQ(rig.tester->registerBytes(kRegReference), reference);
    EXPECT_NE(rig.err.str().find("nothing written"), std::string::npos);
}

// A tester that answers nothing gets status 3, not the "no tester" status, and
// is told apart from one of an unknown type.
TEST(OneKeyCommand, ASilentTesterEndsWithStatus3AndNothingWritten) {
    Rig rig(sim::TesterImage::singleBoard());
    const RegisterBytes reference = rig.tester->registerBytes(kRegReference);
    rig.tester->setReplyDropProbability(1.0);

    EXPECT_EQ(rig.run(), kExitNoAnswer);

    EXPECT_EQ(rig.tester->registerBytes(kRegReference), reference);
    EXPECT_NE(rig.err.str().find("veltractl: the tester did not answer; nothing written"),
              std::string::npos)
        << rig.err.str();
}

// Unplugged while it writes: the heads written are listed, the one it stopped
// at is named, and there is no completion line.
TEST(OneKeyCommand, AnUnplugMidWayStopsItWithStatus3) {
    Rig rig(sim::TesterImage::multiBoard(2, 2));
    // Three array writes per entry: entry 1's THRESHOLD_HIGH.
    testing::AtCommand at(0x22, 5, [&rig] { rig.bus.unplug(0); });
    rig.channel.setObserver(&at);
    EXPECT_EQ(rig.run(), kExitNoAnswer);
    rig.channel.setObserver(nullptr);
    EXPECT_NE(rig.out.str().find("entry 0:"), std::string::npos);
    EXPECT_EQ(rig.out.str().find("entry 1:"), std::string::npos) << rig.out.str();
    EXPECT_EQ(rig.out.str().find(kOneKeyCompleted.english), std::string::npos);
    EXPECT_NE(rig.err.str().find("one-key stopped at entry 1 (head row 0 col 1): its writes did "
                                 "not reach the tester"),
              std::string::npos)
        << rig.err.str();
}

}  // namespace
}  // namespace veltra::cli
