/*
 * Tests the loaders that fill a BoardRecord from raw device bytes, a custom channel order page, a
 * ConfigRecord and a BoardBlock, and the one-byte board number. Each test starts from a default
 * BoardRecord, applies one input and checks the fields it should change. Where possible it also
 * checks the fields it must leave alone. Register arrays are read as 32 little-endian unsigned
 * 16-bit channel values. The mask and channel order are read as 32 single bytes.
 */
#include "engine/board_record_loader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veltra {
namespace {

// Builds an order in which position i names channel 31 - i, so position 0 holds 31 and position 31
// holds 0. Every entry is in range, and the order differs from both identity and the swapped order
// used as the previous value.
ChannelBytes reversedOrder() {
    ChannelBytes order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(31 - i);
    return order;
}

TEST(ApplyBoardArray, DecodesLittleEndianUnsignedIntoTheNamedField) {
    RegisterBytes bytes{};
    // Filling with 0x40 + i gives each byte a distinct value. Channel 1 reads bytes 2 and 3 (0x42,
    // 0x43) low byte first, so the expected value is 0x4342.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x40 + i);
    bytes[0] = 0x34;  // channel 0: 0x1234
    bytes[1] = 0x12;
    // Bytes 62 and 63 are channel 31's pair. All ones must read as 65535, which shows the value is
    // taken unsigned.
    bytes[62] = 0xFF;  // channel 31: 65535
    bytes[63] = 0xFF;

    struct Case {
        BoardArray array;
        // A pointer to member lets one loop check Reference, ThresholdHigh and ThresholdLow
        // against their own record fields.
        ChannelValues BoardRecord::*field;
    };
    for (const Case& tc : {Case{BoardArray::Reference, &BoardRecord::REFERENCE},
                           Case{BoardArray::ThresholdHigh, &BoardRecord::THRESHOLD_HIGH},
                           Case{BoardArray::ThresholdLow, &BoardRecord::THRESHOLD_LOW}}) {
        BoardRecord head;
        applyBoardArray(head, tc.array, bytes);
        const ChannelValues& values = head.*tc.field;
        EXPECT_EQ(values[0], 0x1234);
        EXPECT_EQ(values[1], 0x4342);
        EXPECT_EQ(values[31], 65535);
        // Nothing else of the record moves.
        BoardRecord expected;
        // Copying the decoded array into the same member of a default record means any other
        // changed field, including the other two arrays, breaks the equality.
        expected.*tc.field = values;
        EXPECT_EQ(head, expected);
    }
}

TEST(ApplyBoardArray, MaskTakesBytes0To31Only) {
    RegisterBytes bytes{};
    // Every byte, including those past 31, is nonzero. Only bytes 0 to 31 may land in MASK.
    bytes.fill(7);
    bytes[0] = 0;
    bytes[31] = 2;
    BoardRecord head;
    applyBoardArray(head, BoardArray::Mask, bytes);
    ChannelBytes expected;
    expected.fill(7);
    expected[0] = 0;
    expected[31] = 2;
    EXPECT_EQ(head.MASK, expected);
    // The mask must not also be decoded into a value array.
    EXPECT_EQ(head.REFERENCE, ChannelValues{});
}

TEST(ApplyCustomOrder, TakenOnlyWithMarker55AndChannelsInRange) {
    struct Case {
        const char* name;
        std::uint8_t marker;
        int badPosition;  // -1: all entries valid
        bool taken;
    };
    // Only marker 0x55 is accepted. A single out-of-range channel number anywhere refuses the
    // whole page, not just that entry.
    for (const Case& tc :
         {Case{"in force", 0x55, -1, true}, Case{"not in force", 0xAA, -1, false},
          Case{"blank page", 0x00, -1, false}, Case{"channel 32 named", 0x55, 5, false},
          Case{"channel 255 named", 0x55, 31, false}}) {
        SCOPED_TRACE(tc.name);
        RegisterBytes reply{};
        const ChannelBytes reversed = reversedOrder();
        std::copy(reversed.begin(), reversed.end(), reply.begin());
        reply[32] = tc.marker;
        reply[40] = 0x99;  // past the page
        if (tc.badPosition >= 0) {
            // Position 5 gets 32, the first value past channel 31, and position 31 gets 255, the
            // largest byte.
            reply[static_cast<std::size_t>(tc.badPosition)] = tc.badPosition == 31 ? 255 : 32;
        }

        BoardRecord head;
        ChannelBytes previous = identityOrder();
        std::swap(previous[0], previous[1]);  // an order already in place
        head.order = previous;

        EXPECT_EQ(applyCustomOrder(head, customOrderFrom(reply)), tc.taken);
        // On refusal the previous order must stay as it was, not be reset to identity. That is why
        // the previous order is deliberately not identity.
        EXPECT_EQ(head.order, tc.taken ? reversed : previous);
    }
}

TEST(ApplyConfigRecord, ViewRangeUnsignedAndPearsonFromFlagsBit5) {
    ConfigRecord config;
    // 65535 and 40000 are negative as signed 16-bit numbers, so these expectations prove the view
    // range is read unsigned.
    config.setViewDataRangeMax(65535);
    config.setViewDataRangeMin(40000);
    config.setPearsonThres(0.875);
    config.setGuiOverd(1);
    // 0x20 is bit 5, the only flag bit that turns PEARSONEN on for a ConfigRecord.
    config.setFlags(0x20);

    BoardRecord head;
    applyConfigRecord(head, config);
    EXPECT_EQ(head.VIEWDATARANGE_MAX, 65535.0);
    EXPECT_EQ(head.VIEWDATARANGE_MIN, 40000.0);
    EXPECT_EQ(head.PEARSONEN, 1);
    EXPECT_EQ(head.PEARSONTHRES, 0.875);

    // Every other flag set, bit 5 clear.
    config.setFlags(0xDF);
    applyConfigRecord(head, config);
    EXPECT_EQ(head.PEARSONEN, 0);

    // The view range alone leaves the Pearson fields.
    BoardRecord viewOnly;
    config.setFlags(0x20);
    // On a fresh record only the view range changes. PEARSONEN and PEARSONTHRES keep their default
    // 0 even though bit 5 is set.
    applyConfigViewRange(viewOnly, config);
    EXPECT_EQ(viewOnly.VIEWDATARANGE_MAX, 65535.0);
    EXPECT_EQ(viewOnly.PEARSONEN, 0);
    EXPECT_EQ(viewOnly.PEARSONTHRES, 0.0);
}

TEST(ApplyBoardBlock, ViewRangeUnsignedAndPearsonFromByte0Bit0) {
    BoardBlock block;
    block.setViewDataRangeMax(65535);
    block.setViewDataRangeMin(32768);
    block.setPearsonThres(0.5);
    // For a BoardBlock, Pearson is enabled by bit 0 of the flags.
    block.setFlags(0x01);

    BoardRecord head;
    applyBoardBlock(head, block);
    EXPECT_EQ(head.VIEWDATARANGE_MAX, 65535.0);
    EXPECT_EQ(head.VIEWDATARANGE_MIN, 32768.0);
    EXPECT_EQ(head.PEARSONEN, 1);
    EXPECT_EQ(head.PEARSONTHRES, 0.5);

    block.setFlags(0xFE);  // bit 5 is the ConfigRecord's, not the block's
    applyBoardBlock(head, block);
    // 0xFE has bit 5 set and bit 0 clear, so the result is 0.
    EXPECT_EQ(head.PEARSONEN, 0);
}

TEST(BoardNumber, ColumnsTimesRowPlusColumnAsOneByte) {
    // 4 * 1 + 2 = 6, and 8 * 7 + 7 = 63. In the last case 40 * 7 = 280 does not fit in a byte and
    // wraps to 24.
    EXPECT_EQ(boardNumber(4, 1, 2), 6);
    EXPECT_EQ(boardNumber(8, 7, 7), 63);
    EXPECT_EQ(boardNumber(40, 7, 0), 24);  // 280 mod 256
}

}  // namespace
}  // namespace veltra
