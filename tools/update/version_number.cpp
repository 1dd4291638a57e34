/*
 * Parses a dotted version text into the number packVersion builds: "1.2.3" gives 1, 2, 3, 0, which
 * packs to 0x01020300.
 */
#include "tools/update/version_number.h"

#include <array>
#include <string>
#include <vector>

#include "files/leading_integer.h"
#include "files/split_at_separator.h"

namespace veltra::update {

std::optional<std::uint32_t> parseVersion(std::string_view text) {
    const std::vector<std::string> pieces = files::SplitAtSeparator(text, '.');
    if (pieces.empty()) return std::nullopt;
    std::array<std::uint32_t, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size() && i < pieces.size(); ++i) {
        // A piece of 300 is kept as its low 8 bits, 44, by packVersion.
        numbers[i] = static_cast<std::uint32_t>(files::leadingInteger(pieces[i]));
    }
    return packVersion(numbers[0], numbers[1], numbers[2], numbers[3]);
}

}  // namespace veltra::update
