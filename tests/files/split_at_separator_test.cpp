#include "files/split_at_separator.h"

#include <gtest/gtest.h>

namespace veltra::files {
namespace {

struct SplitCase {
    const char* text;
    char separator;
    std::vector<std::string> pieces;
};

TEST(SplitAtSeparator, PiecesInOrderWithEmptyOnes) {
    const SplitCase cases[] = {
        {"1,2,3", ',', {"1", "2", "3"}},
        {"1.0.0.0", '.', {"1", "0", "0", "0"}},
        // Empty pieces are kept, at either end and between separators.
        {",a,,b,", ',', {"", "a", "", "b", ""}},
        {",", ',', {"", ""}},
        // Without the separator there are no pieces, not one.
        {"12345", ',', {}},
        {"", ',', {}},
        // Only the given separator cuts.
        {"1;2,3", ',', {"1;2", "3"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitAtSeparator(c.text, c.separator), c.pieces) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace veltra::files
