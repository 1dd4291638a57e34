// Raw data of the panels: the selected channel group, big-endian, with overrides,
// stalls and noise; a fresh tester passes its own limits.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/sim_rig.h"

namespace veltra::sim {
namespace {

using testing::SimRig;

// The noiseless reading of board n: the factory reference for every channel.
RawValues factoryBoard(int board) {
    RawValues values{};
    for (int c = 0; c < kChannels; ++c) values[c] = factoryReference(board, c);
    return values;
}

// The Pearson correlation: it subtracts the means, then divides the covariance by the square root
// of the product of the variances. A constant array, such as a stalled reading of all zeros, makes
// this 0/0 and gives NaN, which fails any comparison that checks the result is greater than a
// limit.
double pearson(const RawValues& a, const RawValues& b) {
    double ma = 0, mb = 0;
    for (int c = 0; c < kChannels; ++c) {
        ma += a[c];
        mb += b[c];
    }
    ma /= kChannels;
    mb /= kChannels;
    double sab = 0, saa = 0, sbb = 0;
    for (int c = 0; c < kChannels; ++c) {
        sab += (a[c] - ma) * (b[c] - mb);
        saa += (a[c] - ma) * (a[c] - ma);
        sbb += (b[c] - mb) * (b[c] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

TEST(RawData, SingleBoardReadsItsPanelBigEndian) {
    SimRig rig;
    rig.tester->setNoiseAmplitude(0);
    // With noise off, the reading must equal the reference register once decoded.
    EXPECT_EQ(rig.channel.ReadRawData(), decodeLe16Array(rig.tester->registerBytes(kRegReference)));

    rig.tester->updatePanel(PanelRef::single(), [](SimulatedPanel& p) {
        p.setOverride(0, 0x1234);
        p.setOverride(1, 0xFFFF);  // shorted high
        p.setOverride(31, 0);      // open
    });
    const RawValues values = rig.channel.ReadRawData();
    // The reply puts the high byte first: the override 0x1234 arrives as 0x12 then 0x34, which
    // reads as 4660.
    EXPECT_EQ(rig.lastReply()[0], 0x12);
    EXPECT_EQ(rig.lastReply()[1], 0x34);
    EXPECT_EQ(values[0], 4660);
    EXPECT_EQ(values[1], 0xFFFF);
    EXPECT_EQ(values[31], 0);
    EXPECT_EQ(values[2], factoryReference(0, 2));

    // The single-board head ignores board selection.
    rig.channel.SelectBoard(0x99, 0);
    // Channels without an override still read the factory reference after the ignored selection.
    EXPECT_EQ(rig.channel.ReadRawData()[2], factoryReference(0, 2));
}

TEST(RawData, StallReadsZeroOnEveryChannelUntilCleared) {
    SimRig rig;
    rig.tester->updatePanel(PanelRef::single(), [](SimulatedPanel& p) {
        p.setOverride(4, 5000);
        p.setStalled(true);
    });
    // A stall zeroes every channel, including the one with an override. The override is kept and
    // returns once the stall is cleared.
    EXPECT_EQ(rig.channel.ReadRawData(), RawValues{});
    rig.tester->updatePanel(PanelRef::single(), [](SimulatedPanel& p) { p.setStalled(false); });
    EXPECT_EQ(rig.channel.ReadRawData()[4], 5000);
}

TEST(RawData, NoiseIsSmallDeterministicAndCanBeOff) {
    SimRig a;
    SimRig b;  // same factory image, so the same seeds
    const RawValues baseline = factoryBoard(0);
    bool moved = false;
    for (int i = 0; i < 5; ++i) {
        const RawValues va = a.channel.ReadRawData();
        // Two rigs built from the same image must produce identical readings, read after read.
        EXPECT_EQ(va, b.channel.ReadRawData());
        for (int c = 0; c < kChannels; ++c) {
            // Each channel stays within kDefaultNoise of its reference. moved records that at
            // least one channel ever differed from it, so noise is really on by default.
            EXPECT_LE(std::abs(va[c] - baseline[c]), SimulatedPanel::kDefaultNoise);
            moved = moved || va[c] != baseline[c];
        }
    }
    EXPECT_TRUE(moved);
}

struct HeadCase {
    int rows, cols, row, col;
    int expansionIndex, group;
};

// The default mapping's head (row, col) is board n = row * cols + col: group
// n % 8 of expansion board n / 8, switched by that board's bus address.
TEST(RawData, MultiBoardReadsTheSelectedGroup) {
    // Worked cases: in 3x3, head (1,2) is n = 5, which is board 0, group 5; head (2,2) is n = 8,
    // which is board 1, group 0. In 2x8, head (1,3) is n = 11, which is board 1, group 3.
    const HeadCase cases[] = {
        {1, 1, 0, 0, 0, 0}, {3, 3, 1, 2, 0, 5}, {3, 3, 2, 2, 1, 0},
        {2, 8, 1, 3, 1, 3}, {8, 8, 7, 7, 7, 7},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rows << "x" << c.cols << " head " << c.row << "," << c.col);
        SimRig rig(TesterImage::multiBoard(c.rows, c.cols));
        rig.tester->setNoiseAmplitude(0);
        const PanelRef ref = rig.tester->headPanel(c.row, c.col);
        EXPECT_EQ(ref, PanelRef::board(c.expansionIndex, c.group));

        const MappingEntry entry = MappingTable::defaultFor(c.rows, c.cols)
                                       .entry(static_cast<std::size_t>(c.row * c.cols + c.col));
        rig.channel.LoadConfig();
        // The address comes from the config slot the mapping entry names. The mask has one bit set
        // for the group: group 5 gives 0x20.
        rig.channel.SelectBoard(rig.channel.config().expandBoardAddress(entry.ADDRESS),
                                static_cast<std::uint8_t>(1u << entry.CHANNEL));
        EXPECT_EQ(rig.tester->selection(), (Selection{c.expansionIndex, c.group}));
        // The selected panel is board expansionIndex * 8 + group.
        EXPECT_EQ(rig.channel.ReadRawData(), factoryBoard(c.expansionIndex * 8 + c.group));
    }
}

TEST(RawData, OverridesAndStallStayOnTheirHead) {
    // In 1x2, both heads sit on expansion board 0 as groups 0 and 1, selected with masks 0x01 and
    // 0x02.
    SimRig rig(TesterImage::multiBoard(1, 2));
    rig.tester->setNoiseAmplitude(0);
    rig.tester->updatePanel(rig.tester->headPanel(0, 0),
                            [](SimulatedPanel& p) { p.setStalled(true); });
    rig.tester->updatePanel(rig.tester->headPanel(0, 1),
                            [](SimulatedPanel& p) { p.setOverride(9, 7); });
    const std::uint8_t address = rig.tester->expansionAddress(0);

    rig.channel.SelectBoard(address, 0x01);
    // The stall on head (0,0) zeroes only that group. The other head shows its own override and
    // nothing else.
    EXPECT_EQ(rig.channel.ReadRawData(), RawValues{});
    rig.channel.SelectBoard(address, 0x02);
    RawValues expected = factoryBoard(1);
    expected[9] = 7;
    EXPECT_EQ(rig.channel.ReadRawData(), expected);
}

struct SelectCase {
    const char* name;
    bool fittedBoard;      // expansion board 0's own address
    std::uint8_t address;  // otherwise this one
    std::uint8_t mask;
};

// Only one fitted address with exactly one mask bit selects a group. A mask of 0, 0x03 or 0xFF, an
// unknown address, or address 0 each leaves nothing selected. Each case first makes a valid
// selection, to show that it is released rather than never set.
TEST(RawData, NothingSelectedReadsZeros) {
    const SelectCase cases[] = {
        {"mask 0 releases", true, 0, 0x00}, {"two groups at once", true, 0, 0x03},
        {"all groups", true, 0, 0xFF},      {"unknown bus address", false, 0x41, 0x01},
        {"address 0", false, 0x00, 0x01},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(TesterImage::multiBoard(2, 2));
        const std::uint8_t board0 = rig.tester->expansionAddress(0);
        rig.channel.SelectBoard(board0, 0x01);
        ASSERT_NE(rig.channel.ReadRawData(), RawValues{});
        rig.channel.SelectBoard(c.fittedBoard ? board0 : c.address, c.mask);
        EXPECT_FALSE(rig.tester->selection().has_value());
        EXPECT_EQ(rig.channel.ReadRawData(), RawValues{});
    }
}

TEST(RawData, MultiBoardWithNothingSelectedYetReadsZeros) {
    SimRig rig(TesterImage::multiBoard(2, 2));
    // A multi-board tester reads zeros until a board is selected.
    EXPECT_EQ(rig.channel.ReadRawData(), RawValues{});
}

// The program's judgement of a fresh tester: every channel inside the stored
// limits and the reading well correlated with the stored reference.
TEST(RawData, FreshSingleBoardTesterPasses) {
    SimRig rig;
    const RawValues reference = decodeLe16Array(rig.tester->registerBytes(kRegReference));
    const RawValues high = decodeLe16Array(rig.tester->registerBytes(kRegThresholdHigh));
    const RawValues low = decodeLe16Array(rig.tester->registerBytes(kRegThresholdLow));
    // The reading is taken with default noise on, and must still fall within every channel's
    // limits and correlate with the reference above 0.99.
    const RawValues raw = rig.channel.ReadRawData();
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_GE(raw[c], low[c]);
        EXPECT_LE(raw[c], high[c]);
    }
    EXPECT_GT(pearson(raw, reference), 0.99);
}

TEST(RawData, FreshMultiBoardTesterPassesOnEveryHead) {
    SimRig rig(TesterImage::multiBoard(8, 8));
    rig.channel.LoadConfig();
    rig.channel.ReadMappingTable();
    const ConfigRecord config = rig.channel.config();
    // All 64 heads are reached through the mapping table read from the tester. Each entry's ROW *
    // columns + COL gives the board whose stored arrays are fetched for comparison.
    for (int n = 0; n < 64; ++n) {
        SCOPED_TRACE(n);
        const MappingEntry entry = rig.channel.mappingTable().entry(static_cast<std::size_t>(n));
        rig.channel.SelectBoard(config.expandBoardAddress(entry.ADDRESS),
                                static_cast<std::uint8_t>(1u << entry.CHANNEL));
        const RawValues raw = rig.channel.ReadRawData();
        const auto board = entry.ROW * config.expandBoardCol() + entry.COL;
        const auto ref = decodeLe16Array(rig.channel.ReadBoardArray(BoardArray::Reference, board));
        const auto high =
            decodeLe16Array(rig.channel.ReadBoardArray(BoardArray::ThresholdHigh, board));
        const auto low =
            decodeLe16Array(rig.channel.ReadBoardArray(BoardArray::ThresholdLow, board));
        const auto mask = rig.channel.ReadBoardArray(BoardArray::Mask, board);
        for (int c = 0; c < kChannels; ++c) {
            // A factory mask is zero on every channel.
            EXPECT_EQ(mask[static_cast<std::size_t>(c)], 0);
            EXPECT_GE(raw[c], low[c]);
            EXPECT_LE(raw[c], high[c]);
        }
        EXPECT_GT(pearson(raw, ref), 0.99);
    }
}

}  // namespace
}  // namespace veltra::sim
