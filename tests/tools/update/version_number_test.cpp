#include "tools/update/version_number.h"

#include <gtest/gtest.h>

namespace veltra::update {
namespace {

TEST(PackVersion, EachNumberIsCutToEightBitsAndTheFirstWeighsMost) {
    EXPECT_EQ(PackVersion(1, 0, 0, 34), 0x01000022u);
    EXPECT_EQ(PackVersion(1, 0, 0, 290), PackVersion(1, 0, 0, 34));
    EXPECT_EQ(PackVersion(256, 257, 258, 259), PackVersion(0, 1, 2, 3));
    EXPECT_GT(PackVersion(1, 1, 0, 0), PackVersion(1, 0, 255, 255));
    EXPECT_GT(PackVersion(255, 0, 0, 0), PackVersion(127, 255, 255, 255));  // unsigned
}

TEST(ParseVersion, ReadsTheNumbersBetweenTheDots) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> version;
    };
    const Case cases[] = {
        {"1.0.0.34", PackVersion(1, 0, 0, 34)},
        {"1.0.0.290", PackVersion(1, 0, 0, 34)},
        {"1.1.0.0", PackVersion(1, 1, 0, 0)},
        {"2.3.4.5", PackVersion(2, 3, 4, 5)},
        // Missing numbers count as 0; those after the fourth are ignored.
        {"1.2", PackVersion(1, 2, 0, 0)},
        {"1.", PackVersion(1, 0, 0, 0)},
        {"1.2.3.4.5", PackVersion(1, 2, 3, 4)},
        // Each piece is read as its leading integer.
        {" 1. 2.3x.y", PackVersion(1, 2, 3, 0)},
        {"v1.2.3.4", PackVersion(0, 2, 3, 4)},
        {"-1.0.0.0", PackVersion(255, 0, 0, 0)},
        {".", PackVersion(0, 0, 0, 0)},
        // No dot: no version at all.
        {"2", std::nullopt},
        {"", std::nullopt},
        {"1,0,0,35", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVersion(c.text), c.version) << '"' << c.text << '"';
}

}  // namespace
}  // namespace veltra::update
