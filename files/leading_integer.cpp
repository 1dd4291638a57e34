/*
 * Reads the leading decimal integer of a text the way atoi does, skipping whitespace and one sign,
 * and stops at the int32 range ends instead of overflowing.
 */
#include "files/leading_integer.h"

#include <limits>

namespace veltra::files {

std::int32_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (i < text.size() && space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at kMax + 1 keeps the 64-bit sum small, and lets a minus sign reach
        // the lowest int exactly: "-99999999999" gives -2147483648.
        if (value > kMax + 1) value = kMax + 1;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > kMax ? kMax : value);
}

}  // namespace veltra::files
