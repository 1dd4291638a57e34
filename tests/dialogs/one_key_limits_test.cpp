// The one-key setting's limit arithmetic: the percentage difference is
// truncated before it is added or taken away, gaps wrap at 16 bits, and only
// type 1 means percentage.

#include <gtest/gtest.h>

#include "dialogs/one_key_setting.h"

namespace veltra {
namespace {

struct LimitCase {
    const char* name;
    LimitMethod method;
    std::uint16_t reference;
    std::uint16_t low;
    std::uint16_t high;
};

class OneKeyLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(OneKeyLimits, DerivesBothLimitsOfEveryChannel) {
    const LimitCase& c = GetParam();
    ChannelValues reference{};
    reference.fill(c.reference);
    const HeadLimits limits = deriveOneKeyLimits(reference, c.method);
    for (std::size_t ch = 0; ch < reference.size(); ++ch) {
        EXPECT_EQ(limits.low[ch], c.low) << "channel " << ch;
        EXPECT_EQ(limits.high[ch], c.high) << "channel " << ch;
    }
}

// {type, percentage, upper gap, lower gap}
INSTANTIATE_TEST_SUITE_P(
    Table, OneKeyLimits,
    ::testing::Values(
        // 10 % of 1005 is 100.5: truncated to 100 before it is applied.
        LimitCase{"percentTruncatesTheDifference", {1, 10, 0, 0}, 1005, 905, 1105},
        LimitCase{"percentZero", {1, 0, 7, 7}, 1234, 1234, 1234},
        LimitCase{"percentOfZero", {1, 50, 0, 0}, 0, 0, 0},
        // 200 % of 1000: the low limit wraps below zero.
        LimitCase{"percentWrapsLow", {1, 200, 0, 0}, 1000, 64536, 3000},
        // 65535 x 65535 / 100 = 42948362.25 -> low 16 bits 22282.
        LimitCase{"percentDifferenceKeepsLow16Bits", {1, 65535, 0, 0}, 65535, 43253, 22281},
        LimitCase{"gaps", {0, 10, 30, 20}, 1000, 980, 1030},
        LimitCase{"gapLargerThanReferenceWraps", {0, 0, 0, 10}, 5, 65531, 5},
        LimitCase{"gapAboveTopWraps", {0, 0, 10, 0}, 65530, 65530, 4},
        // Only type 1 is a percentage: 2 means gaps here.
        LimitCase{"typeTwoIsGaps", {2, 10, 3, 4}, 1005, 1001, 1008},
        LimitCase{"typeFfIsGaps", {0xFF, 10, 3, 4}, 1005, 1001, 1008}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(OneKeyLimits, EachChannelFromItsOwnReference) {
    ChannelValues reference{};
    for (std::size_t ch = 0; ch < reference.size(); ++ch) {
        reference[ch] = static_cast<std::uint16_t>(100 * ch);
    }
    const HeadLimits limits = deriveOneKeyLimits(reference, {1, 10, 0, 0});
    EXPECT_EQ(limits.low[0], 0);
    EXPECT_EQ(limits.high[0], 0);
    EXPECT_EQ(limits.low[31], 3100 - 310);
    EXPECT_EQ(limits.high[31], 3100 + 310);
}

TEST(OneKeyLimits, MethodFromSettingsBytes) {
    BoardBlock block;
    block.setType(1);
    block.setPercentage(12);
    block.setAllowedThresHigh(300);
    block.setAllowedThresLow(200);
    const LimitMethod m = LimitMethod::of(block);
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.percentage, 12);
    EXPECT_EQ(m.allowedHigh, 300);
    EXPECT_EQ(m.allowedLow, 200);
}

}  // namespace
}  // namespace veltra
