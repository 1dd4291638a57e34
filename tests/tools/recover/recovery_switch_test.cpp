// The recovery switch against the simulated tester: both directions with
// their family defaults, the one-to-N mapping entries with their pauses, the
// read-back check, and nothing written after an unanswered read.

#include "tools/recover/recovery_switch.h"

#include <gtest/gtest.h>

#include "tests/sim/sim_rig.h"
#include "tests/support/at_command.h"
#include "tests/support/counting_progress.h"
#include "tests/support/sent_log.h"
#include "tests/support/tester_contents.h"

namespace veltra::recover {
namespace {

using testing::configOf;
using testing::mappingOf;
using testing::SentLogRig;
using Lines = std::vector<std::string>;

std::string typeText(const sim::SimulatedTester& tester) {
    const RegisterBytes reg = tester.registerBytes(kRegIdentity);
    return std::string(reg.begin() + 48, reg.end());
}

using Steps = testing::CountingProgress;

TEST(RecoverySwitch, OneToEightFromASingleBoardTester) {
    SentLogRig rig(sim::TesterImage::singleBoard());
    const ConfigRecord before = configOf(*rig.tester);
    const RegisterBytes configBefore = rig.tester->registerBytes(kRegConfig);
    Steps progress;

    const Result result = Switch(rig.channel, 8, progress);

    EXPECT_EQ(result.outcome, Outcome::Switched);
    EXPECT_EQ(result.readBack, "VeltraconductPlu");
    EXPECT_EQ(result.entriesWritten, 8);
    EXPECT_EQ(progress.range, 8);
    EXPECT_EQ(progress.steps, 8);
    EXPECT_EQ(typeText(*rig.tester), std::string("VeltraconductPlu"));
    EXPECT_EQ(rig.tester->family(), DeviceFamily::MultiBoard);

    const ConfigRecord c = configOf(*rig.tester);
    EXPECT_EQ(c.viewDataRangeMax(), 2000);
    EXPECT_EQ(c.viewDataRangeMin(), 0);
    EXPECT_EQ(c.type(), 1);
    EXPECT_EQ(c.percentage(), 10);
    EXPECT_EQ(c.allowedThresHigh(), 100);
    EXPECT_EQ(c.allowedThresLow(), 100);
    EXPECT_EQ(c.guiOverd(), 0);
    EXPECT_EQ(c.expandBoardNum(), 1);
    EXPECT_EQ(c.expandBoardAddress(0), 0x70);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(c.expandBoardAddress(i), 0);
    EXPECT_EQ(c.expandBoardCol(), 8);
    EXPECT_EQ(c.expandBoardRow(), 1);
    // The flags, bytes 1..3, PEARSONTHRES and bytes 35..63 keep the tester's values.
    EXPECT_EQ(c.flags(), before.flags());
    EXPECT_EQ(c.pearsonThres(), before.pearsonThres());
    const RegisterBytes configAfter = rig.tester->registerBytes(kRegConfig);
    for (std::size_t b : {1u, 2u, 3u}) EXPECT_EQ(configAfter[b], configBefore[b]);
    EXPECT_TRUE(std::equal(configAfter.begin() + 35, configAfter.end(), configBefore.begin() + 35));

    const MappingTable table = mappingOf(*rig.tester);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(table.entry(static_cast<std::size_t>(k)),
                  (MappingEntry{0, static_cast<std::uint8_t>(k), 0, static_cast<std::uint8_t>(k)}));
    }

    // Type, defaults, then per entry 150 + 20 + 20 + 150 ms around the table's
    // read and write, and the read-back last.
    const Lines commands = rig.commands();
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ((Lines{commands.begin(), commands.begin() + 5}),
              (Lines{"read 254", "write 254", "read 249", "read 249", "write 249"}));
    EXPECT_EQ(commands.back(), "read 254");
    int entryPauses = 0;
    int memoryPauses = 0;
    for (const std::string& line : commands) {
        if (line == "pause 150") ++entryPauses;
        if (line == "pause 20") ++memoryPauses;
    }
    EXPECT_EQ(entryPauses, 16);
    EXPECT_EQ(memoryPauses, 16);
    EXPECT_GE(150 * entryPauses + 20 * memoryPauses, 2720);
}

TEST(RecoverySwitch, OneToOneFromAMultiBoardTester) {
    SentLogRig rig(sim::TesterImage::multiBoard(2, 3));
    const MappingTable before = mappingOf(*rig.tester);
    Steps progress;

    const Result result = Switch(rig.channel, 1, progress);

    EXPECT_EQ(result.outcome, Outcome::Switched);
    EXPECT_EQ(rig.tester->family(), DeviceFamily::SingleBoard);
    const RegisterBytes identity = rig.tester->registerBytes(kRegIdentity);
    const std::string written(identity.begin() + 48, identity.begin() + 64);
    EXPECT_EQ(written, std::string("Veltraconduct\0\0\0", 16));
    const ConfigRecord c = configOf(*rig.tester);
    EXPECT_EQ(c.expandBoardCol(), 0);
    EXPECT_EQ(c.expandBoardRow(), 0);
    EXPECT_EQ(c.expandBoardAddress(0), 0x70);
    EXPECT_EQ(mappingOf(*rig.tester).bytes, before.bytes);
    // The check comes before the defaults.
    EXPECT_EQ(rig.commands(),
              (Lines{"read 254", "write 254", "read 254", "read 249", "read 249", "write 249"}));
}

// A tester whose device type goes back to another text while the one-to-N
// switch writes its mapping: the check fails, and the new configuration and
// mapping stay (the check comes last).
TEST(RecoverySwitch, ATypeNotKeptFailsTheCheckAfterTheMapping) {
    SentLogRig rig(sim::TesterImage::singleBoard());
    // Upper case: the family would match after upper-casing; the check is exact.
    RegisterBytes held = rig.tester->registerBytes(kRegIdentity);
    const std::string text = "VELTRACONDUCTPLU";
    std::copy(text.begin(), text.end(), held.begin() + 48);
    class Reverting final : public WorkProgress {
    public:
        Reverting(CUSBChannel& channel, const RegisterBytes& identity)
            : channel_(channel), identity_(identity) {}
        void progressRange(int) override { channel_.WriteRegister(kRegIdentity, identity_); }
        void progressStep() override {}

    private:
        CUSBChannel& channel_;
        RegisterBytes identity_;
    } reverting(rig.channel, held);

    const Result result = Switch(rig.channel, 4, reverting);

    EXPECT_EQ(result.outcome, Outcome::NotTaken);
    EXPECT_EQ(result.readBack, "VELTRACONDUCTPLU");
    EXPECT_EQ(configOf(*rig.tester).expandBoardCol(), 4);
    EXPECT_EQ(mappingOf(*rig.tester).entry(3), (MappingEntry{0, 3, 0, 3}));
}

TEST(RecoverySwitch, NothingIsWrittenAfterAnUnansweredRead) {
    for (int heads : {1, 4}) {
        SCOPED_TRACE(heads);
        SentLogRig rig(sim::TesterImage::singleBoard());
        const RegisterBytes identity = rig.tester->registerBytes(kRegIdentity);
        const RegisterBytes config = rig.tester->registerBytes(kRegConfig);
        rig.tester->setReplyDropProbability(1.0);
        Steps progress;
        const Result result = Switch(rig.channel, heads, progress);
        EXPECT_EQ(result.outcome, Outcome::NoAnswer);
        EXPECT_EQ(rig.tester->registerBytes(kRegIdentity), identity);
        EXPECT_EQ(rig.tester->registerBytes(kRegConfig), config);
        EXPECT_EQ(rig.commands(), (Lines{"read 254"}));
    }
}

TEST(RecoverySwitch, AStopEndsItBetweenMappingEntries) {
    SentLogRig rig(sim::TesterImage::singleBoard());
    Steps progress;
    progress.stopAfter = 2;
    const Result result = Switch(rig.channel, 6, progress);
    EXPECT_EQ(result.outcome, Outcome::Stopped);
    EXPECT_EQ(result.entriesWritten, 2);
    EXPECT_NE(rig.commands().back(), "read 254");
}

// A switch cut short by an unplug or by silence is not a success, and it says
// what it did and did not do; the tester holds exactly that.
TEST(RecoverySwitch, ACutShortSwitchSaysHowFarItGot) {
    struct Cut {
        int heads;
        bool unplug;  // else the tester falls silent
        std::uint8_t code;
        int count;
        Outcome outcome;
        const char* step;
        int entries;
        const char* text;
    };
    const Cut cuts[] = {
        {8, true, 0x20, 1, Outcome::NotSent, "device type", 0,
         "written: nothing; not done: the device type, the one-to-8 defaults, mapping entries "
         "0..7, the read-back check"},
        // Each entry reads the table's 4 blocks and writes them back.
        {8, true, 0x22, 9, Outcome::NotSent, "mapping entry 2", 2,
         "written: the device type, the one-to-8 defaults, mapping entries 0..1; not done: "
         "mapping entries 2..7, the read-back check"},
        {8, false, 0x23, 13, Outcome::NoAnswer, "mapping entry 3", 3,
         "written: the device type, the one-to-8 defaults, mapping entries 0..2; not done: "
         "mapping entries 3..7, the read-back check"},
        {2, false, 0x21, 4, Outcome::NoAnswer, "read-back", 2,
         "written: the device type, the one-to-2 defaults, mapping entries 0..1; not done: the "
         "read-back check"},
        // The defaults are one-to-one's last write: once reported as switched.
        {1, true, 0x20, 2, Outcome::NotSent, "defaults", 0,
         "written: the device type, the read-back check; not done: the one-to-one defaults"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.text);
        sim::testing::SimRig rig(sim::TesterImage::singleBoard());
        const MappingTable before = mappingOf(*rig.tester);
        testing::AtCommand at(cut.code, cut.count, [&rig, &cut] {
            if (cut.unplug) {
                rig.bus.unplug(rig.index);
            } else {
                rig.tester->setReplyDropProbability(1.0);
            }
        });
        rig.channel.setObserver(&at);
        Steps progress;
        const Result result = Switch(rig.channel, cut.heads, progress);
        rig.channel.setObserver(nullptr);
        ASSERT_TRUE(at.acted());
        EXPECT_EQ(result.outcome, cut.outcome);
        EXPECT_EQ(result.failedStep, cut.step);
        EXPECT_EQ(result.entriesWritten, cut.entries);
        EXPECT_EQ(progressText(result, cut.heads), cut.text);
        const MappingTable after = mappingOf(*rig.tester);
        for (int k = 0; k < 8; ++k) {
            const auto i = static_cast<std::size_t>(k);
            EXPECT_EQ(after.entry(i), k < cut.entries ? oneRowEntry(k) : before.entry(i)) << k;
        }
    }
}

}  // namespace
}  // namespace veltra::recover
