// Record times: written with milliseconds in UTC, read in the forms --since
// and --until take, impossible dates refused.

#include "records/time_text.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

TEST(TimeText, WritesUtcWithMilliseconds) {
    // Times are printed in UTC with three fractional digits and a trailing Z.
    EXPECT_EQ(UtcTimeText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(UtcTimeText(1797114183045), "2026-12-12T22:23:03.045Z");
    // One millisecond before a whole second gives .999 at the end of the previous second.
    EXPECT_EQ(UtcTimeText(951782400000 - 1), "2000-02-28T23:59:59.999Z");
}

// Missing time parts count as zero, and a fraction of one to three digits is read as milliseconds,
// so ".5" adds 500.
TEST(TimeText, ReadsEveryAcceptedForm) {
    struct Row {
        const char* text;
        std::int64_t ms;
    } rows[] = {
        {"2026-12-12", 1797033600000},
        {"2026-12-12T22:23", 1797114180000},
        {"2026-12-12 22:23:03", 1797114183000},
        {"2026-12-12T22:23:03Z", 1797114183000},
        {"2026-12-12T22:23:03.045Z", 1797114183045},
        {"2026-12-12T22:23:03.5", 1797114183500},
        {"2024-02-29", 1709164800000},
    };
    for (const Row& r : rows) EXPECT_EQ(ParseUtcTime(r.text), r.ms) << r.text;
}

TEST(TimeText, RefusesAnythingElse) {
    // Refused inputs include a four-digit fraction, a UTC offset, hour 24, minute 60, a one-digit
    // day and 29 February in a non-leap year.
    for (const char* text : {"", "2026", "2026-12-1", "2026-13-01", "2025-02-29",
                             "2026-12-12T24:00", "2026-12-12T22:60", "2026-12-12T22:23:03.1234",
                             "2026-12-12X22:23", "2026-12-12T22:23:03+01:00", "yesterday"}) {
        EXPECT_FALSE(ParseUtcTime(text).has_value()) << text;
    }
}

TEST(TimeText, ReadsBackWhatItWrites) {
    // Formatting and then parsing must give back the same millisecond count.
    for (std::int64_t ms : {0LL, 1797114183045LL, 4102444799999LL}) {
        EXPECT_EQ(ParseUtcTime(UtcTimeText(ms)), ms);
    }
}

}  // namespace
}  // namespace veltra
