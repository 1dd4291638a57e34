/*
 * Formats the about box's firmware and version fields. Each public function either hands off to
 * FirmwareInfo or goes through the local snprintf wrapper.
 */
#include "tools/about/firmware_text.h"

#include <array>
#include <cstdio>

namespace veltra::about {

namespace {

constexpr std::array<const char*, 12> kMonths{"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Output longer than 63 characters is truncated by snprintf, not overflowed.
    char text[64];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

std::string monthName(int month) {
    if (month < 1 || month > 12) return {};
    // Month 1 maps to index 0, so 3 gives "March".
    return kMonths[static_cast<std::size_t>(month - 1)];
}

std::string daySuffix(int day) {
    switch (day) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

std::string manufacturingDateText(std::uint16_t year, int month, int day, Language language) {
    // The Chinese form is numbers only: year 2019, month 3, day 5 becomes "2019-03-05".
    if (language == Language::Chinese) return format("%04d-%02d-%02d", int{year}, month, day);
    std::string name = monthName(month);
    // The month's field is at least two wide, padded with zeros.
    if (name.size() < 2) name.insert(0, 2 - name.size(), '0');
    return name + format(" %02d(%s),%04d", day, daySuffix(day).c_str(), int{year});
}

std::string manufacturingDateText(const FirmwareInfo& info, Language language) {
    return manufacturingDateText(info.year(), info.month(), info.day(), language);
}

std::string firmwareTypeText(const FirmwareInfo& info) { return info.hardwareTypeText(); }

std::string firmwareVersionText(const FirmwareInfo& info) {
    return FirmwareInfo::versionText(info.firmwareVersion());
}

std::string bootloaderVersionText(const FirmwareInfo& info) {
    return FirmwareInfo::versionText(info.bootLoaderVersion());
}

std::string softwareVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                                std::uint16_t build) {
    return format("%d.%d.%d.%d", int{major}, minor & 0xFF, int{patch}, build & 0xFF);
}

}  // namespace veltra::about
