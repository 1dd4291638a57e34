// The expansion board setting's model against the simulated tester: the
// default mapping, 8-bit fields, OK's eleven read-modify-writes, Save row by
// row (and nothing for heads without a row), Save&Apply's store.

#include "dialogs/expand_model.h"

#include <gtest/gtest.h>

#include "tests/support/counting_progress.h"
#include "tests/support/sent_log.h"
#include "tests/support/tester_contents.h"

namespace veltra::expand {
namespace {

using testing::configOf;
using testing::mappingOf;
using testing::SentLogRig;
using Lines = std::vector<std::string>;

using Recording = testing::CountingProgress;

// Heads are laid out row by row over the columns, and each run of eight consecutive heads shares
// an index with channels 0 to 7.
TEST(ExpandModel, DefaultMappingOfTwoByFive) {
    const MappingRows rows = defaultMapping(2, 5);
    ASSERT_EQ(rows.size(), 10u);
    struct Case {
        int k;
        MappingEntry entry;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}}, {4, {0, 4, 0, 4}}, {5, {1, 0, 0, 5}},
        {7, {1, 2, 0, 7}}, {8, {1, 3, 1, 0}}, {9, {1, 4, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(rows[static_cast<std::size_t>(c.k)], c.entry);
    }
    // Zero rows means no heads, so the mapping is empty.
    EXPECT_TRUE(defaultMapping(0, 5).empty());
}

// byteOf takes the leading integer after any spaces and keeps its low eight bits: 256 wraps to 0
// and -1 to 255, and text without a leading number gives 0.
TEST(ExpandModel, NumbersAreLeadingIntegersCutToEightBits) {
    struct Case {
        const char* text;
        std::uint8_t value;
    };
    const Case cases[] = {{"300", 44},  {"", 0},    {"abc", 0}, {" 12x", 12},
                          {"255", 255}, {"256", 0}, {"-1", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(byteOf(c.text), c.value);
    }
    // Each of the four cells goes through byteOf, so "300" becomes 44 and "x" becomes 0.
    EXPECT_EQ(entryFromCells({"1", "300", "x", "7"}), (MappingEntry{1, 44, 0, 7}));
}

TEST(ExpandModel, OkStoresElevenFieldsEachByItsOwnReadModifyWrite) {
    SentLogRig rig(sim::TesterImage::multiBoard(2, 3));
    const RegisterBytes before = rig.tester->registerBytes(kRegConfig);
    std::array<std::uint8_t, kFieldCount> values{};
    // Values 10 to 20 make every field distinct, so a field stored at the wrong byte would show
    // up.
    for (std::size_t i = 0; i < kFieldCount; ++i) values[i] = static_cast<std::uint8_t>(10 + i);
    values[1] = byteOf("300");  // address 0

    const FieldsResult result = StoreFields(rig.channel, values);

    EXPECT_TRUE(result.complete());
    Lines expected;
    // LoadConfig, then StoreConfig's own read and the write.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        expected.insert(expected.end(), {"read 249", "read 249", "write 249"});
    }
    EXPECT_EQ(rig.commands(), expected);
    const ConfigRecord stored = configOf(*rig.tester);
    EXPECT_EQ(stored.expandBoardNum(), 10);
    EXPECT_EQ(stored.expandBoardAddress(0), 44);
    // Addresses 1 to 7 come from fields 2 to 8, which hold 12 to 18, hence 11 + i; fields 9 and 10
    // hold row 19 and column 20.
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(stored.expandBoardAddress(i), 11 + i);
    EXPECT_EQ(stored.expandBoardRow(), 19);
    EXPECT_EQ(stored.expandBoardCol(), 20);
    EXPECT_EQ(fieldValue(result.config, Field::Address0), 44);
    // Every other byte of the register as the tester held it.
    const RegisterBytes after = rig.tester->registerBytes(kRegConfig);
    for (std::size_t b = 0; b < after.size(); ++b) {
        // Bytes 16 to 26 are the eleven stored fields; every byte outside them must be unchanged.
        if (b >= 16 && b <= 26) continue;
        EXPECT_EQ(after[b], before[b]) << "byte " << b;
    }
}

TEST(ExpandModel, OkStopsAtTheFirstUnansweredRead) {
    SentLogRig rig(sim::TesterImage::multiBoard(2, 3));
    const RegisterBytes before = rig.tester->registerBytes(kRegConfig);
    rig.tester->setReplyDropProbability(1.0);
    // The very first LoadConfig goes unanswered, so StoreFields stops before any write and reports
    // nothing stored.
    const FieldsResult result = StoreFields(rig.channel, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1});
    EXPECT_EQ(result.stored, 0u);
    EXPECT_EQ(rig.commands(), (Lines{"read 249"}));
    EXPECT_EQ(rig.tester->registerBytes(kRegConfig), before);
}

TEST(ExpandModel, SaveWritesTheListRowByRow) {
    SentLogRig rig(sim::TesterImage::multiBoard(1, 3));
    // Entries are row, column, index and channel, matching the list's last four columns.
    const MappingRows list{{0, 2, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
    Recording progress;

    const SaveResult result = SaveMapping(rig.channel, list, progress);

    EXPECT_TRUE(result.answered);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(progress.range, 3);
    EXPECT_EQ(progress.steps, 3);
    // Save reads the config once, then, for each row, reads the whole table block by block and
    // writes it back with pauses, so every row is its own read-modify-write of the table.
    Lines expected{"read 249"};
    for (int k = 0; k < 3; ++k) {
        expected.push_back("pause 20");
        for (int block = 0; block < 4; ++block)
            expected.push_back("read-memory " + std::to_string(64 * block));
        expected.push_back("pause 20");
        for (int block = 0; block < 4; ++block) {
            expected.push_back("write-memory " + std::to_string(64 * block));
            expected.push_back("pause 10");
        }
    }
    EXPECT_EQ(rig.commands(), expected);
    const MappingTable table = mappingOf(*rig.tester);
    for (std::size_t k = 0; k < list.size(); ++k) EXPECT_EQ(table.entry(k), list[k]);
}

TEST(ExpandModel, SaveWritesNothingForHeadsWithoutARow) {
    struct Case {
        const char* name;
        int rows, cols;        // the tester's layout
        std::size_t listRows;  // rows in the list
        int written;
    };
    // written is the count of list rows that fit within rows times columns and the table's 64
    // entries: 2 x 3 = 6 heads but only 4 rows gives 4, 6 rows for 1 x 2 gives 2, and 81 heads are
    // capped at 64.
    const Case cases[] = {
        {"no heads (0 x 4)", 0, 4, 4, 0},
        {"no heads (3 x 0)", 3, 0, 4, 0},
        {"list shorter than the layout", 2, 3, 4, 4},
        {"list longer than the layout", 1, 2, 6, 2},
        {"layout past the table's 64 entries", 9, 9, 81, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a 1 by 1 board and stores its own layout, which SaveMapping then
        // reads back.
        SentLogRig rig(sim::TesterImage::multiBoard(1, 1));
        ASSERT_TRUE(StoreLayout(rig.channel, static_cast<std::uint8_t>(c.rows),
                                static_cast<std::uint8_t>(c.cols)));
        const MappingTable before = mappingOf(*rig.tester);
        rig.log.clear();
        MappingRows list(c.listRows, MappingEntry{7, 7, 7, 7});
        Recording progress;

        const SaveResult result = SaveMapping(rig.channel, list, progress);

        EXPECT_EQ(result.written, c.written);
        const MappingTable after = mappingOf(*rig.tester);
        for (std::size_t k = 0; k < kMappingEntries; ++k) {
            const MappingEntry expected =
                static_cast<int>(k) < c.written ? MappingEntry{7, 7, 7, 7} : before.entry(k);
            EXPECT_EQ(after.entry(k), expected) << "entry " << k;
        }
        if (c.written == 0) {
            // With no heads, the config read is the only command; the table is not even read.
            EXPECT_EQ(rig.commands(), (Lines{"read 249"}));
        }
    }
}

TEST(ExpandModel, SaveEndsBetweenRowsWhenStopped) {
    SentLogRig rig(sim::TesterImage::multiBoard(2, 4));
    Recording progress;
    // The recording progress asks to stop after three steps, and Save checks between rows, so
    // three of eight rows are written and entry 3 keeps its default for 2 by 4: row 0, column 3,
    // index 0, channel 3.
    progress.stopAfter = 3;
    const SaveResult result =
        SaveMapping(rig.channel, MappingRows(8, MappingEntry{1, 1, 1, 1}), progress);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(mappingOf(*rig.tester).entry(3), (MappingEntry{0, 3, 0, 3}));
}

TEST(ExpandModel, SaveAfterAnUnansweredReadWritesNothing) {
    SentLogRig rig(sim::TesterImage::multiBoard(2, 3));
    const MappingTable before = mappingOf(*rig.tester);
    rig.tester->setReplyDropProbability(1.0);
    Recording progress;
    // The nine rows of a 3 by 3 default are offered, but with the config read unanswered none is
    // written.
    const SaveResult result = SaveMapping(rig.channel, defaultMapping(3, 3), progress);
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(mappingOf(*rig.tester).bytes, before.bytes);
}

TEST(ExpandModel, SaveAndApplyStoresTheLayoutButNotTheMapping) {
    SentLogRig rig(sim::TesterImage::multiBoard(2, 2));
    const MappingTable before = mappingOf(*rig.tester);
    // StoreLayout is one read-modify-write after LoadConfig, giving two reads of 249 and one
    // write; the table is not touched.
    ASSERT_TRUE(StoreLayout(rig.channel, 3, 4));
    EXPECT_EQ(rig.commands(), (Lines{"read 249", "read 249", "write 249"}));
    const ConfigRecord stored = configOf(*rig.tester);
    EXPECT_EQ(stored.expandBoardRow(), 3);
    EXPECT_EQ(stored.expandBoardCol(), 4);
    EXPECT_EQ(mappingOf(*rig.tester).bytes, before.bytes);
    // The list Save&Apply shows for 3 by 4 has 12 rows, even though none of it is stored.
    EXPECT_EQ(defaultMapping(3, 4).size(), 12u);
}

TEST(ExpandModel, ReadGivesTheLayoutAndTheTable) {
    SentLogRig rig(sim::TesterImage::multiBoard(2, 5));
    const MappingRead read = ReadMapping(rig.channel);
    EXPECT_TRUE(read.answered);
    EXPECT_EQ(read.rows, 2);
    EXPECT_EQ(read.cols, 5);
    EXPECT_EQ(read.entry(8), (MappingEntry{1, 3, 1, 0}));
    // Index 64 is past the table's 64 entries, so entry gives no value.
    EXPECT_FALSE(read.entry(64).has_value());
}

}  // namespace
}  // namespace veltra::expand
