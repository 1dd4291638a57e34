/*
 * Checks how a version becomes one comparable 32-bit number: packVersion keeps each of four
 * numbers to one byte with the first in the top byte, and parseVersion reads those numbers from
 * dotted text, giving no version at all when there is no dot.
 */
#include "tools/update/version_number.h"

#include <gtest/gtest.h>

namespace veltra::update {
namespace {

TEST(PackVersion, EachNumberIsCutToEightBitsAndTheFirstWeighsMost) {
    // 1 in the top byte and 34, which is 0x22, in the lowest.
    EXPECT_EQ(packVersion(1, 0, 0, 34), 0x01000022u);
    // 290 cut to eight bits is 290 - 256 = 34.
    EXPECT_EQ(packVersion(1, 0, 0, 290), packVersion(1, 0, 0, 34));
    EXPECT_EQ(packVersion(256, 257, 258, 259), packVersion(0, 1, 2, 3));
    EXPECT_GT(packVersion(1, 1, 0, 0), packVersion(1, 0, 255, 255));
    // Compared unsigned, a top byte of 255 beats 127 whatever follows.
    EXPECT_GT(packVersion(255, 0, 0, 0), packVersion(127, 255, 255, 255));  // unsigned
}

TEST(ParseVersion, ReadsTheNumbersBetweenTheDots) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> version;
    };
    // "-1" becomes 255 once cut to eight bits, "v1" has no leading integer and reads as 0, and
    // commas are no dots, so "1,0,0,35" yields nothing.
    const Case cases[] = {
        {"1.0.0.34", packVersion(1, 0, 0, 34)},
        {"1.0.0.290", packVersion(1, 0, 0, 34)},
        {"1.1.0.0", packVersion(1, 1, 0, 0)},
        {"2.3.4.5", packVersion(2, 3, 4, 5)},
        // Missing numbers count as 0; those after the fourth are ignored.
        {"1.2", packVersion(1, 2, 0, 0)},
        {"1.", packVersion(1, 0, 0, 0)},
        {"1.2.3.4.5", packVersion(1, 2, 3, 4)},
        // Each piece is read as its leading integer.
        {" 1. 2.3x.y", packVersion(1, 2, 3, 0)},
        {"v1.2.3.4", packVersion(0, 2, 3, 4)},
        {"-1.0.0.0", packVersion(255, 0, 0, 0)},
        {".", packVersion(0, 0, 0, 0)},
        // No dot: no version at all.
        {"2", std::nullopt},
        {"", std::nullopt},
        {"1,0,0,35", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseVersion(c.text), c.version) << '"' << c.text << '"';
}

}  // namespace
}  // namespace veltra::update
