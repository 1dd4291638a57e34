#pragma once
// Release versions as the update check compares them: four numbers a.b.c.d,
// each cut to its low 8 bits, as the unsigned 32-bit number
// a * 2^24 + b * 2^16 + c * 2^8 + d.

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltra::update {

constexpr std::uint32_t packVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                    std::uint32_t d) {
    return (a & 0xFFu) << 24 | (b & 0xFFu) << 16 | (c & 0xFFu) << 8 | (d & 0xFFu);
}

// The version in a text cut at "." (files::SplitAtSeparator), each piece read
// as its leading integer (no digits: 0). Missing numbers count as 0 ("1.2" is
// 1.2.0.0), numbers after the fourth are ignored. Nothing when the text holds
// no "." at all (empty, or a single number such as "2").
std::optional<std::uint32_t> parseVersion(std::string_view text);

}  // namespace veltra::update
