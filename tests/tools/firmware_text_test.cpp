/*
 * Checks the about box's text helpers on fixed inputs: day suffixes, the manufacturing date in
 * English and Chinese, the fields decoded from a firmware information block, and the program's
 * version string. Each table-driven test streams the input after the assertion, so a failure names
 * its case.
 */
#include "tools/about/firmware_text.h"

#include <gtest/gtest.h>

namespace veltra::about {
namespace {

TEST(FirmwareText, DaySuffixes) {
    const struct {
        int day;
        const char* suffix;
    } cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"}, {11, "th"}, {21, "th"},
                 {22, "th"}, {23, "th"}, {31, "th"}, {0, "th"}, {255, "th"}};
    // Only days 1, 2 and 3 get st, nd and rd; every other day here, 21 to 23 and the out-of-range
    // 0 and 255 included, gets th.
    for (const auto& c : cases) EXPECT_EQ(daySuffix(c.day), c.suffix) << c.day;
}

TEST(FirmwareText, ManufacturingDateInBothLanguages) {
    const struct {
        std::uint16_t year;
        int month, day;
        const char* english;
        const char* chinese;
    } cases[] = {
        {2019, 3, 5, "March 05(th),2019", "2019-03-05"},
        {2021, 1, 1, "January 01(st),2021", "2021-01-01"},
        {2013, 2, 2, "February 02(nd),2013", "2013-02-02"},
        {2016, 12, 3, "December 03(rd),2016", "2016-12-03"},
        {2020, 9, 21, "September 21(th),2020", "2020-09-21"},
        {2014, 5, 11, "May 11(th),2014", "2014-05-11"},
        // An unset date: the month has no name and its field shows zeros.
        {0, 0, 0, "00 00(th),0000", "0000-00-00"},
        {2019, 13, 5, "00 05(th),2019", "2019-13-05"},
        {9, 7, 4, "July 04(th),0009", "0009-07-04"},
    };
    // Each date is checked in both languages: the year is padded to four digits, so year 9 shows
    // 0009, and month 13 has no English name and shows 00 there while the numeric form keeps 13.
    for (const auto& c : cases) {
        EXPECT_EQ(manufacturingDateText(c.year, c.month, c.day, Language::English), c.english);
        EXPECT_EQ(manufacturingDateText(c.year, c.month, c.day, Language::Chinese), c.chinese);
    }
}

TEST(FirmwareText, FieldsFromTheFirmwareInformation) {
    FirmwareInfo info;
    info.bytes[0] = 0x21;
    info.bytes[1] = 0x03;  // version 0x1203, little-endian
    info.bytes[2] = 0x12;
    info.bytes[3] = 0xE3;  // year 2019
    info.bytes[4] = 0x07;
    info.bytes[5] = 3;
    info.bytes[6] = 5;
    info.bytes[7] = 0x01;  // bootloader 0x0001
    info.bytes[8] = 0x00;
    EXPECT_EQ(firmwareTypeText(info), "2.1");
    EXPECT_EQ(firmwareVersionText(info), "1.2.0.3");
    EXPECT_EQ(manufacturingDateText(info, Language::English), "March 05(th),2019");
    EXPECT_EQ(manufacturingDateText(info, Language::Chinese), "2019-03-05");
    EXPECT_EQ(bootloaderVersionText(info), "0.0.0.1");
}

TEST(FirmwareText, SoftwareVersionCutsTheSecondAndFourthNumber) {
    const struct {
        std::uint16_t a, b, c, d;
        const char* text;
    } cases[] = {
        {1, 0, 0, 0, "1.0.0.0"},
        {1, 0, 0, 34, "1.0.0.34"},
        {1, 300, 2, 257, "1.44.2.1"},
        {65535, 255, 65535, 256, "65535.255.65535.0"},
    };
    // The second and fourth numbers keep only their low byte, so 300 gives 44, 257 gives 1 and 256
    // gives 0, while the first and third keep all sixteen bits.
    for (const auto& c : cases) EXPECT_EQ(softwareVersionText(c.a, c.b, c.c, c.d), c.text);
}

}  // namespace
}  // namespace veltra::about
