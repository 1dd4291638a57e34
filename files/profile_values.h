#pragma once
// The value forms of the project and legacy files: numbers written "%d" and
// read as their leading integer cut to the field's width, flags, lists of 8 or
// 32 numbers joined by commas, and reals written "%g".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::files {

std::string numberText(long value);
// "%d,%d,...": the values joined by commas, no blanks, no trailing comma.
std::string listText(std::span<const std::uint16_t> values);
std::string listText(std::span<const std::uint8_t> values);
// "%g". A value that is not a finite number (an unwritten board block can
// hold one) is written as 0, which every reader takes.
std::string realText(double value);

// The leading decimal integer, its low 8 or 16 bits.
std::uint8_t readByte(std::string_view text);
std::uint16_t readWord(std::string_view text);
// The lowest bit of the number.
bool readFlag(std::string_view text);
// The leading floating-point number (blanks, sign, digits, one '.', an
// exponent); 0 when there is none.
double readReal(std::string_view text);
// The list's pieces (SplitAtSeparator at ','), each as a number. A value
// without a comma has no pieces.
std::vector<std::int32_t> readList(std::string_view text);

}  // namespace veltra::files
