// veltractl delay-counter, layout and recover against the simulated tester:
// what they print and write, their argument checks, and their statuses when
// the tester does not answer or does not keep what was written.

#include "cli/expansion_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "sim/simulated_bus.h"
#include "tests/cli/cli_rig.h"
#include "tests/support/at_command.h"

namespace veltra::cli {
namespace {

using Rig = testing::CliRig;

// True when part occurs anywhere in text, so a check can match one whole output line, newline
// included, without fixing the rest of the output.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One rig serves every step, so each step starts from the state the previous one left. Byte 38 of
// the service register holds the marker (0x55 on, 0x30 off) and byte 39 holds the count.
TEST(ExpansionCommands, DelayCounterShowsAndSets) {
    Rig rig(sim::TesterImage::singleBoard());
    struct Step {
        std::vector<std::string> argv;
        const char* printed;
        std::uint8_t marker;
        std::uint8_t count;
    };
    // The order matters: "off" after "on 44" shows that switching off keeps the stored 44, and "on
    // 0" shows that zero is an accepted count.
    const Step steps[] = {
        {{"delay-counter"}, "off, count 0\n", 0x30, 0},
        {{"delay-counter", "on", "44"}, "on, count 44\n", 0x55, 44},
        {{"delay-counter", "off"}, "off, count 44\n", 0x30, 44},
        {{"delay-counter", "on", "0"}, "on, count 0\n", 0x55, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.printed);
        // ASSERT ends the test on a failing status, so later steps never run against an unexpected
        // tester state.
        ASSERT_EQ(rig.run(s.argv), kExitOk) << rig.err.str();
        EXPECT_EQ(rig.said(), s.printed);
        EXPECT_EQ(rig.tester->registerBytes(kRegService)[38], s.marker);
        EXPECT_EQ(rig.tester->registerBytes(kRegService)[39], s.count);
    }
}

// No rig exists here: prepareCommand must throw UsageError from the arguments alone, so a refused
// command never reaches a channel.
TEST(ExpansionCommands, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    const std::vector<std::vector<std::string>> cases = {
        {"delay-counter", "on"},
        {"delay-counter", "on", "300"},
        {"delay-counter", "off", "3"},
        {"delay-counter", "maybe"},
        {"layout", "3"},
        {"layout", "9", "1"},
        {"recover", "0"},
        {"recover", "9"},
        {"recover"},
    };
    for (const auto& argv : cases) {
        // Reads argv[1] only when it exists; a bare command is labelled by its name.
        SCOPED_TRACE(argv.size() > 1 ? argv[0] + " " + argv[1] : argv[0]);
        EXPECT_THROW(prepareCommand(parseCommandLine(argv)), UsageError);
    }
}

// With 5 columns, entry k prints as k / 5, k % 5, k / 8, k % 8: entry 7 gives 1 2 0 7 and entry 8
// gives 1 3 1 0. Ten heads mean entries 0..9 only.
TEST(ExpansionCommands, LayoutPrintsTheBoardsAndTheMapping) {
    Rig rig(sim::TesterImage::multiBoard(2, 5));
    ASSERT_EQ(rig.run({"layout"}), kExitOk);
    const std::string text = rig.said();
    EXPECT_TRUE(has(text, "rows:              2\n")) << text;
    EXPECT_TRUE(has(text, "columns:           5\n"));
    EXPECT_TRUE(has(text, "expansion boards:  2\n"));
    EXPECT_TRUE(has(text, "addresses:         0x70 0x72 0x74 0x76 0x78 0x7a 0x7c 0x7e\n"));
    EXPECT_TRUE(has(text, "  7: 1 2 0 7\n"));
    EXPECT_TRUE(has(text, "  8: 1 3 1 0\n"));
    EXPECT_FALSE(has(text, "  10:"));
}

// Each of the 3 x 4 = 12 entries must hold k / 4, k % 4, k / 8, k % 8. Entry 11 gives 2 3 1 3,
// which the printed table shows as well.
TEST(ExpansionCommands, LayoutRowsColsStoresTheLayoutAndItsDefaultMapping) {
    Rig rig(sim::TesterImage::multiBoard(1, 2));
    ASSERT_EQ(rig.run({"layout", "3", "4"}), kExitOk) << rig.err.str();
    const RegisterBytes config = rig.tester->registerBytes(kRegConfig);
    EXPECT_EQ(config[26], 3);  // EXPANDBOARDROW
    EXPECT_EQ(config[25], 4);  // EXPANDBOARDCOL
    MappingTable table;
    // The table is read from tester memory starting at address 0, so its entries decode exactly as
    // the command stored them.
    const auto bytes = rig.tester->memory(0, kMappingTableSize);
    std::copy(bytes.begin(), bytes.end(), table.bytes.begin());
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(
            table.entry(k),
            (MappingEntry{static_cast<std::uint8_t>(k / 4), static_cast<std::uint8_t>(k % 4),
                          static_cast<std::uint8_t>(k / 8), static_cast<std::uint8_t>(k % 8)}));
    }
    EXPECT_TRUE(has(rig.said(), "  11: 2 3 1 3\n"));
}

// recover 4 turns the single-board image into a one-row, four-column tester with the default
// mapping, and recover 1 turns it back.
TEST(ExpansionCommands, RecoverSwitchesBothWays) {
    Rig rig(sim::TesterImage::singleBoard());
    ASSERT_EQ(rig.run({"recover", "4"}), kExitOk) << rig.err.str();
    EXPECT_EQ(rig.tester->family(), DeviceFamily::MultiBoard);
    ASSERT_EQ(rig.run({"layout"}), kExitOk);
    EXPECT_TRUE(has(rig.said(), "rows:              1\ncolumns:           4\n")) << rig.said();
    EXPECT_TRUE(has(rig.said(), "  3: 0 3 0 3\n"));
    ASSERT_EQ(rig.run({"recover", "1"}), kExitOk) << rig.err.str();
    EXPECT_EQ(rig.tester->family(), DeviceFamily::SingleBoard);
    ASSERT_EQ(rig.run({"info"}), kExitOk);
    EXPECT_TRUE(has(rig.said(), "VELTRACONDUCT (single-board)")) << rig.said();
    EXPECT_TRUE(has(rig.said(), "EXPANDBOARDCOL:    0\n"));
}

// A fresh rig per command means each snapshot is of an untouched image. With every reply dropped,
// all three registers must still match it byte for byte.
TEST(ExpansionCommands, SilentTesterIsStatusThreeAndNothingIsWritten) {
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{"recover", "4"},
                                               {"recover", "1"},
                                               {"layout", "2", "2"},
                                               {"delay-counter", "on", "5"}}) {
        SCOPED_TRACE(argv[0]);
        Rig rig(sim::TesterImage::singleBoard());
        const sim::TesterStore before = rig.tester->store();
        rig.tester->setReplyDropProbability(1.0);
        EXPECT_EQ(rig.run(argv), kExitNoAnswer);
        EXPECT_TRUE(has(rig.err.str(), "the tester did not answer")) << rig.err.str();
        for (std::uint8_t reg : {kRegConfig, kRegIdentity, kRegService}) {
            EXPECT_EQ(rig.tester->registerBytes(reg), before.reg(reg));
        }
    }
}

// A tester unplugged mid-way takes none of the writes after it; the command is
// not a success and says what was and was not written, as the tester holds it.
TEST(ExpansionCommands, AnUnplugMidWayIsStatusThreeAndSaysHowFarItGot) {
    struct Cut {
        std::vector<std::string> argv;
        std::uint8_t code;  // the command whose count-th header meets no tester
        int count;
        const char* said;
    };
    // Each mapping entry writes 4 blocks under 0x22, so entries 0 and 1 use 8 of them and the 9th
    // header is entry 2's first block.
    const Cut cuts[] = {
        {{"delay-counter", "on", "5"},
         0x20,
         1,
         "veltractl: delay-counter (register 255): the write did not reach the tester; the "
         "setting is as it was\n"},
        {{"layout", "2", "2"},
         0x20,
         1,
         "veltractl: layout 2 2 (register 249): the write did not reach the tester; nothing else "
         "was written\n"},
        // Each mapping entry writes the table's 4 blocks.
        {{"layout", "2", "2"},
         0x22,
         9,
         "veltractl: layout 2 2 (mapping entry 2): the write did not reach the tester; the layout "
         "(register 249) was stored and 2 of 4 mapping entries were written, none after them\n"},
        {{"recover", "8"},
         0x22,
         9,
         "veltractl: recover 8: the mapping entry 2 did not reach the tester; written: the device "
         "type, the one-to-8 defaults, mapping entries 0..1; not done: mapping entries 2..7, the "
         "read-back check\n"},
        // One-to-one's defaults are its last write: once reported as switched.
        {{"recover", "1"},
         0x20,
         2,
         "veltractl: recover 1: the defaults did not reach the tester; written: the device type, "
         "the read-back check; not done: the one-to-one defaults\n"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.said);
        // The default entry 2 here is 0 2 0 2, while layout 2 2 would make it 1 0 0 2. Finding it
        // unchanged shows the cut write never landed.
        Rig rig(sim::TesterImage::multiBoard(1, 4));
        const MappingEntry entry2{0, 2, 0, 2};
        // At the count-th header carrying that code, tester 0 is unplugged, so that write and all
        // later ones meet no tester.
        testing::AtCommand at(cut.code, cut.count, [&rig] { rig.bus.unplug(0); });
        rig.channel.setObserver(&at);
        EXPECT_EQ(rig.run(cut.argv), kExitNoAnswer);
        // The observer is detached while at still exists; at is destroyed before rig, whose
        // channel holds a pointer to it.
        rig.channel.setObserver(nullptr);
        // Confirms the unplug happened, so the status and message come from the cut.
        EXPECT_TRUE(at.acted());
        EXPECT_EQ(rig.err.str(), cut.said);
        EXPECT_EQ(rig.said(), "");
        MappingTable table;
        const std::vector<std::uint8_t> bytes = rig.tester->memory(0, kMappingTableSize);
        std::copy(bytes.begin(), bytes.end(), table.bytes.begin());
        EXPECT_EQ(table.entry(2), entry2);
    }
}

}  // namespace
}  // namespace veltra::cli
