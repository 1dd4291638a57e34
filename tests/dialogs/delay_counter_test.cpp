// The delay counter's setting in register 255: what opening shows, and what
// OK writes in one hold of the command lock.

#include "dialogs/delay_counter.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/sent_log.h"

namespace veltra::delay_counter {
namespace {

using testing::SentLogRig;
using Lines = std::vector<std::string>;

// Reads the tester's current register first so every other byte of register 255 survives the
// write; unlike the dialog tests' helper, it leaves the log as it is.
void setService(sim::SimulatedTester& tester, CUSBChannel& channel, std::uint8_t marker,
                std::uint8_t count) {
    RegisterBytes reg = tester.registerBytes(kRegService);
    reg[38] = marker;
    reg[39] = count;
    channel.WriteRegister(kRegService, reg);
}

// Only marker 0x55 reads as switched on; the count is shown as stored whatever the marker,
// including 0.
TEST(DelayCounter, ReadsTheSwitchAndTheCount) {
    struct Case {
        std::uint8_t marker;
        std::uint8_t count;
        Setting shown;
    };
    const Case cases[] = {
        {0x30, 5, {false, 5}},
        {0x55, 200, {true, 200}},
        {0x41, 7, {false, 7}},  // any other marker reads as off
        {0x00, 0, {false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        SentLogRig rig(sim::TesterImage::singleBoard());
        setService(*rig.tester, rig.channel, c.marker, c.count);
        EXPECT_EQ(Read(rig.channel), c.shown);
    }
}

// Every case starts from marker 0x30 and count 5; countFromText keeps eight bits, so "300" gives
// 44 and "" gives 0, and every other byte must stay as before.
TEST(DelayCounter, WritesBytes38And39AndKeepsTheRest) {
    struct Case {
        const char* name;
        bool on;
        const char* typed;
        std::uint8_t marker;
        std::uint8_t count;
    };
    const Case cases[] = {
        {"unchecked keeps the shown count", false, "5", 0x30, 5},
        {"checked", true, "12", 0x55, 12},
        {"300 is stored as 44", true, "300", 0x55, 44},
        {"empty stores 0", true, "", 0x55, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SentLogRig rig(sim::TesterImage::singleBoard());
        setService(*rig.tester, rig.channel, 0x30, 5);
        const RegisterBytes before = rig.tester->registerBytes(kRegService);
        rig.log.clear();

        ASSERT_TRUE(Write(rig.channel, {c.on, countFromText(c.typed)}));

        // Write makes its own read of register 255 before writing, so the whole register goes back
        // with only bytes 38 and 39 replaced.
        EXPECT_EQ(rig.commands(), (Lines{"read 255", "write 255"}));
        RegisterBytes expected = before;
        expected[38] = c.marker;
        expected[39] = c.count;
        EXPECT_EQ(rig.tester->registerBytes(kRegService), expected);
    }
}

// SwitchOff changes only the marker: the count of 9 stored while the switch was on is still 9
// afterwards.
TEST(DelayCounter, SwitchOffKeepsTheTestersCount) {
    SentLogRig rig(sim::TesterImage::singleBoard());
    setService(*rig.tester, rig.channel, 0x55, 9);
    ASSERT_TRUE(SwitchOff(rig.channel));
    EXPECT_EQ(Read(rig.channel), (Setting{false, 9}));
}

// Read and Write each send one read; because neither read gets a reply, Write sends no write and
// the register keeps its bytes.
TEST(DelayCounter, NothingIsWrittenAfterAnUnansweredRead) {
    SentLogRig rig(sim::TesterImage::singleBoard());
    const RegisterBytes before = rig.tester->registerBytes(kRegService);
    rig.tester->setReplyDropProbability(1.0);
    EXPECT_FALSE(Read(rig.channel).has_value());
    EXPECT_FALSE(Write(rig.channel, {true, 3}));
    EXPECT_EQ(rig.tester->registerBytes(kRegService), before);
    EXPECT_EQ(rig.commands(), (Lines{"read 255", "read 255"}));
}

// The read and the write are one hold of the command lock: a command of
// another thread cannot come between them.
TEST(DelayCounter, ReadAndWriteAreOneHoldOfTheCommandLock) {
    // A second thread keeps sending LoadConfig commands while 50 writes run, so any release of the
    // lock between a write's read and its write would let one of those commands land in between.
    SentLogRig rig(sim::TesterImage::singleBoard());
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop.load()) rig.channel.LoadConfig();
    });
    // Write's result is ignored; only the order of logged commands is checked.
    for (int i = 0; i < 50; ++i) Write(rig.channel, {true, static_cast<std::uint8_t>(i)});
    stop.store(true);
    other.join();
    const Lines commands = rig.commands();
    // Each read of 255 must be followed directly by the write of 255; the other thread's commands
    // may fall anywhere else in the log.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i] == "read 255") {
            ASSERT_LT(i + 1, commands.size());
            EXPECT_EQ(commands[i + 1], "write 255");
        }
    }
}

}  // namespace
}  // namespace veltra::delay_counter
