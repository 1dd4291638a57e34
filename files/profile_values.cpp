#include "files/profile_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "files/leading_integer.h"
#include "files/split_at_separator.h"

namespace veltra::files {

namespace {

template <typename T>
std::string joined(std::span<const T> values) {
    std::string out;
    out.reserve(values.size() * 6);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(static_cast<unsigned>(values[i]));
    }
    return out;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string numberText(long value) { return std::to_string(value); }

std::string listText(std::span<const std::uint16_t> values) { return joined(values); }
std::string listText(std::span<const std::uint8_t> values) { return joined(values); }

std::string realText(double value) {
    if (!std::isfinite(value)) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::uint8_t readByte(std::string_view text) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(leadingInteger(text)) & 0xFFu);
}

std::uint16_t readWord(std::string_view text) { return leadingInteger16(text); }

bool readFlag(std::string_view text) { return (leadingInteger(text) & 1) != 0; }

double readReal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t mantissa = i;
    while (i < text.size() && digit(text[i])) ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && digit(text[i])) ++i;
    }
    if (i == mantissa || (i == mantissa + 1 && text[mantissa] == '.')) return 0.0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < text.size() && digit(text[e])) {
            while (e < text.size() && digit(text[e])) ++e;
            end = e;
        }
    }
    // from_chars takes no '+'; the number is the same without it.
    std::size_t from = start;
    if (text[from] == '+') ++from;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(text.data() + from, text.data() + end, value);
    if (error == std::errc::result_out_of_range) {
        // Too small gives 0, too large the largest there is, as strtod does.
        const std::string_view number = text.substr(from, end - from);
        const bool tiny = number.find("e-") != std::string_view::npos ||
                          number.find("E-") != std::string_view::npos;
        const double magnitude = tiny ? 0.0 : HUGE_VAL;
        return text[from] == '-' ? -magnitude : magnitude;
    }
    (void)ptr;
    return error == std::errc() ? value : 0.0;
}

std::vector<std::int32_t> readList(std::string_view text) {
    std::vector<std::int32_t> numbers;
    for (const std::string& piece : SplitAtSeparator(text, ',')) {
        numbers.push_back(leadingInteger(piece));
    }
    return numbers;
}

}  // namespace veltra::files
