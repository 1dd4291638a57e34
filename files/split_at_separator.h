#pragma once
// Cuts an 8-bit text at a one-character separator, as the project file reads
// its lists and the update check reads a version: the stretches between
// consecutive separators and the stretch after the last one, in order, empty
// pieces included. A text without the separator yields no pieces at all, so a
// list written without a comma is not taken for a one-element list.

#include <string>
#include <string_view>
#include <vector>

namespace veltra::files {

std::vector<std::string> SplitAtSeparator(std::string_view text, char separator);

}  // namespace veltra::files
