#pragma once
// Numbers typed by the operator or kept in text files are read as the C
// library reads them with atoi: blanks, an optional sign, digits; 0 when there
// is none; beyond the int range the value stops at the range's end.

#include <cstdint>
#include <string_view>

namespace veltra::files {

std::int32_t leadingInteger(std::string_view text);
// Its lowest 16 bits.
inline std::uint16_t leadingInteger16(std::string_view text) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(leadingInteger(text)) & 0xFFFFu);
}

}  // namespace veltra::files
