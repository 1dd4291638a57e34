/*
 * Reads one value from INI text held in memory. Lines are trimmed, and blank and ';' lines are
 * skipped; the scan tracks whether it is before, inside or past the first section whose name
 * matches. Names compare case-insensitively in ASCII. The first matching key wins, and its value
 * is unquoted and cut to kMaxProfileValue characters.
 */
#include "tools/update/version_info.h"

#include <cctype>

namespace veltra::update {

namespace {

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower gets unsigned char values, never negative chars.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The first limit characters of a UTF-8 text.
std::string_view firstCharacters(std::string_view s, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        // A character starts at each byte not of the form 10xxxxxx. Cutting at the lead byte of
        // character limit+1 keeps only whole characters: "héllo" with limit 2 gives "hé".
        if (!continuation && characters++ == limit) return s.substr(0, i);
    }
    return s;
}

}  // namespace

std::string readProfileString(std::string_view text, std::string_view section,
                              std::string_view key) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // 0: before the section, 1: inside its first occurrence, 2: past it.
    int place = 0;
    while (!text.empty() && place < 2) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name =
                trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            // Any header after the matched section ends the search, so a repeated section later in
            // the text is not read.
            if (place == 1) {
                place = 2;
            } else if (sameName(name, section)) {
                place = 1;
            }
            continue;
        }
        if (place != 1) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !sameName(trim(line.substr(0, equals)), key)) {
            continue;
        }
        std::string_view value = trim(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(firstCharacters(value, kMaxProfileValue));
    }
    return {};
}

}  // namespace veltra::update
