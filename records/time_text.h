#pragma once
// Times of the test records: UTC milliseconds since 1970, written as
// "2026-12-12T22:36:57.123Z".
//
// Accepted as input (always UTC): "YYYY-MM-DD", "YYYY-MM-DDTHH:MM",
// "YYYY-MM-DDTHH:MM:SS" and "YYYY-MM-DDTHH:MM:SS.mmm" (1 to 3 digits), with a
// space instead of the T and an optional trailing Z.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltra {

std::string UtcTimeText(std::int64_t ms);
// Nothing for any other form or an impossible date or time.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
// Now, in UTC milliseconds.
std::int64_t UtcNowMs();

}  // namespace veltra
