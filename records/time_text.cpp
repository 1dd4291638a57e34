/*
 * Converts UTC millisecond timestamps to ISO-8601 text and back. UtcTimeText splits a time into
 * its calendar day and time of day with std::chrono. ParseUtcTime checks every field at a fixed
 * position, validates the date with year_month_day and counts days with daysFromCivil.
 */
#include "records/time_text.h"

#include <chrono>
#include <cstdio>

namespace veltra {

namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months 13 and 14 of the previous year, so a leap day falls at
    // the end of the shifted year.
    y -= m <= 2;
    // Eras are 400 years long; the subtraction makes the division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: 1 March gives (153*0+2)/5+1-1 = 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 map to 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (at + n > s.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::string UtcTimeText(std::int64_t ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(ms)};
    // floor rounds down rather than toward zero, so -1 ms gives 1969-12-31T23:59:59.999Z.
    const sys_days day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss hms(t - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()),
                  int(hms.subseconds().count()));
    return text;
}

std::optional<std::int64_t> ParseUtcTime(std::string_view s) {
    // Only one trailing Z or z is removed, before the length checks below.
    if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) s.remove_suffix(1);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, frac = 0;
    // The date part needs digits and dashes at fixed positions, so "2024-1-05" fails.
    if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) ||
        s[7] != '-' || !digits(s, 8, 2, d)) {
        return std::nullopt;
    }
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
            s.size() < 16 || s[13] != ':' || !digits(s, 14, 2, mi)) {
            return std::nullopt;
        }
        if (s.size() > 16) {
            if (s[16] != ':' || !digits(s, 17, 2, sec)) return std::nullopt;
            if (s.size() > 19) {
                // n is the number of fraction digits after the dot; they are scaled to
                // milliseconds below, so ".5" gives 500.
                const std::size_t n = s.size() - 20;
                if (s[19] != '.' || n < 1 || n > 3 || !digits(s, 20, n, frac)) return std::nullopt;
                for (std::size_t i = n; i < 3; ++i) frac *= 10;
            }
        }
    }
    using namespace std::chrono;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)),
                             day(static_cast<unsigned>(d))};
    // ok() rejects dates such as 2023-02-29, and a seconds value of 60 is refused.
    if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // 1970-01-02T00:00:01.5 gives ((1*24+0)*60+0)*60000 + 1000 + 500 = 86401500.
    return ((days * 24 + h) * 60 + mi) * 60000 + sec * 1000 + frac;
}

std::int64_t UtcNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace veltra
