#pragma once
// The about box's fields as text: the tester's firmware information and the
// program's own version.

#include <cstdint>
#include <string>

#include "device/device_records.h"
#include "device/language.h"

namespace veltra::about {

// "January" to "December"; empty for 0 and for months above 12.
std::string monthName(int month);
// "st" for day 1, "nd" for 2, "rd" for 3 and "th" for every other day (also
// 21, 22, 23 and 31: the suffix follows the day number, not its last digit).
std::string daySuffix(int day);

// English: "%02s %02d(%s),%04d" of month name, day, suffix and year
// ("March 05(th),2019"); a month without a name shows as "00", as the
// program's format always printed it. Chinese: "%04d-%02d-%02d" of year,
// month and day ("2019-03-05").
std::string manufacturingDateText(std::uint16_t year, int month, int day, Language language);
std::string manufacturingDateText(const FirmwareInfo& info, Language language);

// Type "%01x.%01x" of the two nibbles of byte 0; firmware and bootloader
// versions as four nibbles, high first.
std::string firmwareTypeText(const FirmwareInfo& info);
std::string firmwareVersionText(const FirmwareInfo& info);
std::string bootloaderVersionText(const FirmwareInfo& info);

// The program's version, "%d.%d.%d.%d": the first and third number whole, the
// second and fourth cut to their low 8 bits.
std::string softwareVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                                std::uint16_t build);

}  // namespace veltra::about
