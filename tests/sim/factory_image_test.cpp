// Factory images as the program reads them.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "tests/sim/sim_rig.h"

namespace veltra::sim {
namespace {

using testing::SimRig;

// Copies only the first ConfigRecord::kSize bytes of the config register into a ConfigRecord, so
// the register must be at least that long; the bytes after the record are left out here and
// checked directly in ConfigRecordDefaults.
ConfigRecord configOf(const TesterImage& image) {
    ConfigRecord config;
    const RegisterBytes& reg = image.store.reg(kRegConfig);
    std::copy_n(reg.begin(), ConfigRecord::kSize, config.bytes.begin());
    return config;
}

TEST(FactoryImage, ConfigRecordDefaults) {
    struct Layout {
        int rows, cols, boards;
    };
    // The boards column matches rows*cols heads divided by 8 and rounded up: for example, 3x3 is 9
    // heads and needs 2 boards, 5x7 is 35 heads and needs 5, and 2x4 is 8 heads and fits on 1. The
    // list runs from the smallest layout, 1x1, to the largest, 8x8.
    const Layout layouts[] = {{1, 1, 1}, {2, 4, 1}, {3, 3, 2}, {5, 7, 5}, {8, 8, 8}};
    for (const Layout& l : layouts) {
        // Tags every failure inside the loop with its layout, so that a failing case can be told
        // apart.
        SCOPED_TRACE(::testing::Message() << l.rows << "x" << l.cols);
        const TesterImage image = TesterImage::multiBoard(l.rows, l.cols);
        const ConfigRecord c = configOf(image);
        EXPECT_EQ(c.flags(), BUZZERENABLE | LEDENABLE | CONFIG_LANGUAGE_ENGLISH);
        EXPECT_EQ(c.viewDataRangeMax(), 8000);
        EXPECT_EQ(c.viewDataRangeMin(), 0);
        EXPECT_EQ(c.type(), 1);
        EXPECT_EQ(c.percentage(), 20);
        EXPECT_EQ(c.allowedThresHigh(), 300);
        EXPECT_EQ(c.allowedThresLow(), 300);
        EXPECT_EQ(c.guiOverd(), 0);
        EXPECT_EQ(c.expandBoardNum(), l.boards);
        EXPECT_EQ(c.expandBoardCol(), l.cols);
        EXPECT_EQ(c.expandBoardRow(), l.rows);
        EXPECT_DOUBLE_EQ(c.pearsonThres(), 0.9);
        // All 8 address slots are checked, even when fewer boards are fitted. Each slot must be
        // nonzero and must match the image's own list, and the set must end up with 8 members,
        // which shows that no two slots share an address.
        std::set<std::uint8_t> addresses;
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_NE(c.expandBoardAddress(i), 0);
            EXPECT_EQ(c.expandBoardAddress(i), image.expansionAddresses[i]);
            addresses.insert(c.expandBoardAddress(i));
        }
        EXPECT_EQ(addresses.size(), 8u);
        const RegisterBytes& reg = image.store.reg(kRegConfig);
        // The filler after the record must be nonzero, so that a config write which zeroes those
        // bytes shows up in StoreConfigKeepsTheUnusedConfigBytes.
        for (std::size_t i = ConfigRecord::kSize; i < reg.size(); ++i) EXPECT_NE(reg[i], 0) << i;
    }
}

TEST(FactoryImage, IdentityAndServiceRegisters) {
    const TesterImage single = TesterImage::singleBoard();
    const TesterImage multi = TesterImage::multiBoard(2, 2);
    const IdentityRecord s{single.store.reg(kRegIdentity)};
    const IdentityRecord m{multi.store.reg(kRegIdentity)};
    // The device type takes bytes 48..63. "VELTRACONDUCT" is 13 characters long, so padding starts
    // at byte 61. "VELTRACONDUCTPLU" fills all 16 bytes, so deviceType must stop at the field's
    // end rather than at a terminator.
    EXPECT_EQ(s.deviceType(), "VELTRACONDUCT");
    EXPECT_EQ(s.bytes[48 + 13], 0);  // NUL-padded
    EXPECT_EQ(s.bytes[63], 0);
    EXPECT_EQ(m.deviceType(), "VELTRACONDUCTPLU");
    EXPECT_EQ(m.bytes[63], 'U');  // all 16 used, no terminator
    EXPECT_EQ(s.distributorCode(), "BRASTEL");
    EXPECT_NE(s.bytes[0], 0);  // a serial number
    // A different argument to singleBoard yields different identity bytes.
    EXPECT_NE(TesterImage::singleBoard(2).store.reg(kRegIdentity), s.bytes);

    const ServiceRecord service{single.store.reg(kRegService)};
    // A factory service record has its delay counter switched off, with a count of zero.
    EXPECT_EQ(service.delayCounterSwitch(), ServiceRecord::kDelayOff);
    EXPECT_EQ(service.delayCount(), 0);
    EXPECT_FALSE(service.delayCounterOn());
}

TEST(FactoryImage, SingleBoardParameterRegisters) {
    const TesterImage image = TesterImage::singleBoard();
    const RawValues ref = decodeLe16Array(image.store.reg(kRegReference));
    const RawValues high = decodeLe16Array(image.store.reg(kRegThresholdHigh));
    const RawValues low = decodeLe16Array(image.store.reg(kRegThresholdLow));
    for (int c = 0; c < kChannels; ++c) {
        // The reference is 3000 + 40 per channel. The thresholds use integer arithmetic: for
        // channel 1, the reference 3040 gives a high of 3648 (36480/10) and a low of 2432
        // (24320/10).
        EXPECT_EQ(ref[c], 3000 + 40 * c);
        EXPECT_EQ(high[c], ref[c] * 12 / 10);
        EXPECT_EQ(low[c], ref[c] * 8 / 10);
    }
    EXPECT_EQ(image.store.reg(kRegMask), RegisterBytes{});
}

TEST(FactoryImage, ParameterMemoryLayout) {
    const TesterImage image = TesterImage::multiBoard(3, 5);
    MappingTable mapping;
    // The mapping table sits at memory address 0 and equals the default table for the image's 3x5
    // layout.
    image.store.read(0, mapping.bytes);
    EXPECT_EQ(mapping.bytes, MappingTable::defaultFor(3, 5).bytes);

    // Board 0, board 14 (the last of the 15 heads in 3x5) and board 63 (the last of 64 slots) are
    // all checked. Board 63 lies beyond the fitted heads, yet it still holds factory values.
    for (int n : {0, 14, 63}) {
        SCOPED_TRACE(n);
        const auto b = static_cast<std::uint8_t>(n);
        RegisterBytes ref{}, high{}, low{};
        image.store.read(boardArrayAddress(BoardArray::Reference, b), ref);
        image.store.read(boardArrayAddress(BoardArray::ThresholdHigh, b), high);
        image.store.read(boardArrayAddress(BoardArray::ThresholdLow, b), low);
        for (int c = 0; c < kChannels; ++c) {
            EXPECT_EQ(decodeLe16Array(ref)[c], factoryReference(n, c));
            EXPECT_EQ(decodeLe16Array(high)[c], factoryReference(n, c) * 12 / 10);
            EXPECT_EQ(decodeLe16Array(low)[c], factoryReference(n, c) * 8 / 10);
        }
        std::array<std::uint8_t, 32> mask{};
        // The buffer is prefilled with 0xFF, so a read that leaves it untouched cannot pass the
        // all-zero check.
        mask.fill(0xFF);
        image.store.read(boardArrayAddress(BoardArray::Mask, b), mask);
        EXPECT_EQ(mask, (std::array<std::uint8_t, 32>{}));

        BoardBlock block;
        image.store.read(boardBlockAddress(b), block.bytes);
        EXPECT_FALSE(block.pearsonEnabled());
        EXPECT_EQ(block.viewDataRangeMax(), 8000);
        EXPECT_EQ(block.viewDataRangeMin(), 0);
        EXPECT_EQ(block.type(), 1);
        EXPECT_EQ(block.percentage(), 20);
        EXPECT_EQ(block.allowedThresHigh(), 300);
        EXPECT_EQ(block.allowedThresLow(), 300);
        EXPECT_DOUBLE_EQ(block.pearsonThres(), 0.9);

        CustomOrder order;
        image.store.read(customOrderAddress(b), order.bytes);
        // Byte 32 of a custom order holds the in-force marker, and it is kNotInForce in a factory
        // image.
        EXPECT_EQ(order.bytes[32], CustomOrder::kNotInForce);
        EXPECT_FALSE(order.inForce());
    }
}

TEST(FactoryImage, LayoutOutsideEightByEightIsRefused) {
    // Rows and columns must each be between 1 and 8. Zero, 9 and negative values must all throw.
    for (auto [rows, cols] : {std::pair{0, 1}, {1, 0}, {9, 1}, {1, 9}, {-1, 4}}) {
        SCOPED_TRACE(::testing::Message() << rows << "x" << cols);
        EXPECT_THROW(TesterImage::multiBoard(rows, cols), std::invalid_argument);
    }
}

// The program's read-modify-write of register 249 keeps the bytes it does not own.
TEST(FactoryImage, StoreConfigKeepsTheUnusedConfigBytes) {
    SimRig rig(TesterImage::multiBoard(2, 3));
    const RegisterBytes before = rig.tester->registerBytes(kRegConfig);
    // LoadConfig comes first, so that the toggle starts from the tester's current config bytes.
    rig.channel.LoadConfig();
    rig.channel.ToggleConfigFlag(LEDINVERT);
    const RegisterBytes after = rig.tester->registerBytes(kRegConfig);
    // Only byte 0 changes, and only by gaining LEDINVERT. Every later byte, including the nonzero
    // filler, must come back unchanged.
    EXPECT_EQ(after[0], before[0] | LEDINVERT);
    EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), after.begin() + 1));
    // After the write the tester still reports itself as the multi-board family.
    EXPECT_EQ(rig.channel.ReadFamily(), DeviceFamily::MultiBoard);
}

}  // namespace
}  // namespace veltra::sim
