/*
 * Pins the byte layout of the device records and the memory-map helpers to fixed offsets. Each
 * test either sets fields through the setters and reads raw bytes, or fills raw bytes and reads
 * through the getters, so a shifted offset or a swapped byte order shows up as a wrong index.
 * Multi-byte integers and doubles are stored little-endian. Board pages are addressed from the
 * board number with 16-bit arithmetic.
 */
#include "device/device_records.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

TEST(DeviceRecords, ConfigRecordFieldsAreLittleEndianAtTheirOffsets) {
    ConfigRecord c;
    c.setViewDataRangeMax(0xABCD);
    c.setViewDataRangeMin(0x0102);
    c.setPercentage(20);
    c.setAllowedThresHigh(300);
    c.setAllowedThresLow(0xFFFF);
    c.setExpandBoardAddress(7, 0x5A);
    c.setExpandBoardCol(4);
    c.setExpandBoardRow(2);
    c.setPearsonThres(0.9);
    // 0xABCD is stored low byte first: CD at 4, AB at 5.
    EXPECT_EQ(c.bytes[4], 0xCD);
    EXPECT_EQ(c.bytes[5], 0xAB);
    EXPECT_EQ(c.bytes[6], 0x02);
    EXPECT_EQ(c.bytes[9], 20);
    // 300 is 0x012C, so byte 11 holds 2C and byte 12 holds 01.
    EXPECT_EQ(c.bytes[11], 0x2C);
    EXPECT_EQ(c.bytes[12], 0x01);
    // Expansion-board address 7 lands at byte 24; the column and row follow at 25 and 26, then the
    // double at 27.
    EXPECT_EQ(c.bytes[24], 0x5A);
    EXPECT_EQ(c.bytes[25], 4);
    EXPECT_EQ(c.bytes[26], 2);
    // 0.9 as an IEEE 754 double, little-endian: 0x3FECCCCCCCCCCCCD.
    const std::uint8_t expected[8] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xEC, 0x3F};
    EXPECT_TRUE(std::equal(expected, expected + 8, c.bytes.begin() + 27));
    EXPECT_DOUBLE_EQ(c.pearsonThres(), 0.9);
}

TEST(DeviceRecords, ConfigFlagsByName) {
    ConfigRecord c;
    c.setFlags(0x00);
    c.setFlag(BUZZERENABLE, true);
    c.setFlag(LEDINVERT, true);
    c.setFlag(CONFIG_LANGUAGE_ENGLISH, true);
    // The three names set bits 0, 3 and 6. Clearing BUZZERENABLE then removes only bit 0, which
    // shows BUZZERENABLE is bit 0.
    EXPECT_EQ(c.flags(), 0b0100'1001);
    c.setFlag(BUZZERENABLE, false);
    EXPECT_EQ(c.flags(), 0b0100'1000);
    EXPECT_TRUE(c.english());
    EXPECT_FALSE(c.flag(CONFIG_PEARSONEN));
}

TEST(DeviceRecords, BoardBlockSharesConfigOffsetsAndKeepsItsDoubleAt15) {
    BoardBlock b;
    b.setViewDataRangeMax(8000);
    b.setPearsonEnabled(true);
    b.setPearsonThres(0.75);
    // The board block keeps the config record's offsets for the range (4) but holds the Pearson
    // enable at byte 0 and the double at 15, not 27.
    EXPECT_EQ(getLe16(b.bytes, 4), 8000);
    EXPECT_EQ(b.bytes[0], 1);
    EXPECT_DOUBLE_EQ(getLeDouble(b.bytes, 15), 0.75);
}

TEST(DeviceRecords, DeviceTypeTextAndFamily) {
    struct Case {
        const char* stored;  // up to 16 bytes, NUL-padded
        DeviceFamily family;
    };
    const Case cases[] = {
        {"VELTRACONDUCTPLU", DeviceFamily::MultiBoard},  // all 16 used, no terminator
        {"VELTRACONDUCT", DeviceFamily::SingleBoard},
        {"veltraconduct", DeviceFamily::SingleBoard},  // upper-cased before comparing
        {"VELTRACONDUCTPL", DeviceFamily::Unknown},
        {"", DeviceFamily::Unknown},
    };
    for (const auto& c : cases) {
        IdentityRecord id;
        id.bytes.fill(0);
        // Only strlen bytes are copied over the zeroed record, so shorter types stay NUL-padded
        // within their 16 bytes.
        std::memcpy(id.bytes.data() + 48, c.stored, std::strlen(c.stored));
        EXPECT_EQ(familyOf(id.deviceType()), c.family) << c.stored;
    }
    // A 16-character distributor code directly followed by the device type stays
    // within its own field.
    IdentityRecord id;
    std::memcpy(id.bytes.data() + 32, "ABCDEFGHIJKLMNOP", 16);
    std::memcpy(id.bytes.data() + 48, "VELTRACONDUCTPLU", 16);
    // The distributor code stops at its 16 bytes, even with no NUL before the device type that
    // follows it.
    EXPECT_EQ(id.distributorCode(), "ABCDEFGHIJKLMNOP");
    // The 13-character single-board type is padded, so index 13 is 0; the multi-board type fills
    // all 16 bytes.
    EXPECT_EQ(deviceTypeBytes(DeviceFamily::SingleBoard)[13], 0);
    EXPECT_EQ(deviceTypeBytes(DeviceFamily::MultiBoard)[15], 'U');
}

TEST(DeviceRecords, ServiceRecordDelayCounter) {
    ServiceRecord s;
    EXPECT_FALSE(s.delayCounterOn());
    s.bytes[38] = 'U';
    EXPECT_TRUE(s.delayCounterOn());
    // 'U' is 0x55; 'u' is 0x75 and does not count.
    s.bytes[38] = 'u';  // only 0x55 counts as on
    EXPECT_FALSE(s.delayCounterOn());
}

TEST(DeviceRecords, FirmwareInfoTexts) {
    FirmwareInfo f;
    f.bytes[0] = 0x21;
    f.bytes[1] = 0x34;  // version 0x1234, little-endian
    f.bytes[2] = 0x12;
    f.bytes[3] = 0xEA;  // 2026
    f.bytes[4] = 0x07;
    // Byte 0, 0x21, reads as "2.1": high nibble, a point, then the low nibble.
    EXPECT_EQ(f.hardwareTypeText(), "2.1");
    EXPECT_EQ(FirmwareInfo::versionText(f.firmwareVersion()), "1.2.3.4");
    EXPECT_EQ(f.year(), 2026);
}

TEST(DeviceRecords, MemoryMapAddressesWrapTheBoardToOneByte) {
    // The four arrays sit 64 bytes apart from 256n + 256: ThresholdHigh of board 1 is 512 + 64 =
    // 576, ThresholdLow of board 2 is 768 + 128 = 896, and Mask is at +192, hence 448.
    EXPECT_EQ(boardArrayAddress(BoardArray::Reference, 0), 256);
    EXPECT_EQ(boardArrayAddress(BoardArray::ThresholdHigh, 1), 576);
    EXPECT_EQ(boardArrayAddress(BoardArray::ThresholdLow, 2), 896);
    EXPECT_EQ(boardArrayAddress(BoardArray::Mask, 63), 256 * 63 + 448);
    EXPECT_EQ(boardBlockAddress(3), 256 * 3 + 480);
    EXPECT_EQ(customOrderAddress(0), 0x6FC0);
    // Custom-order pages are 64 bytes apart from 0x6FC0, so page 2 is 128 further on.
    EXPECT_EQ(customOrderAddress(2), 0x6FC0 + 128);
    EXPECT_EQ(boardArrayLength(BoardArray::Mask), 32);
}

TEST(DeviceRecords, DefaultMappingAndCustomOrderMarker) {
    const MappingTable t = MappingTable::defaultFor(2, 4);
    EXPECT_EQ(t.entry(6), (MappingEntry{1, 2, 0, 6}));
    const MappingTable big = MappingTable::defaultFor(8, 8);
    EXPECT_EQ(big.entry(63), (MappingEntry{7, 7, 7, 7}));
    EXPECT_EQ(big.entry(9), (MappingEntry{1, 1, 1, 1}));

    CustomOrder page;
    page.bytes[32] = 0xAA;
    EXPECT_FALSE(page.inForce());
    // Only 0x55 at byte 32 puts the custom order in force; 0xAA does not.
    page.bytes[32] = 0x55;
    EXPECT_TRUE(page.inForce());
}

TEST(DeviceRecords, Le16ArraysRoundTrip) {
    std::array<std::uint16_t, kChannels> values{};
    for (int c = 0; c < kChannels; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(c * 2048 + 1);
    RegisterBytes bytes{};
    encodeLe16Array(values, bytes);
    // Channel 1 holds 2049, 0x0801, stored at bytes 2 and 3 as 01 then 08: two bytes per channel,
    // low byte first.
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[3], 0x08);
    EXPECT_EQ(decodeLe16Array(bytes), values);
}

}  // namespace
}  // namespace veltra
