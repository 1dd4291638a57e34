// The setting dialog's arithmetic and text rules, as tables of the edge cases
// that matter: truncation direction, 16-bit wrap, field parsing, order text.

#include "dialogs/setting_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/one_key_setting.h"

namespace veltra::setting {
namespace {

// Every channel gets the same value, so one number checks all 32 results.
ChannelValues all(std::uint16_t value) {
    ChannelValues v{};
    v.fill(value);
    return v;
}

struct IntegerCase {
    const char* text;
    std::uint16_t value;
};

// fieldValue reads the leading integer (after blanks and an optional sign, with parsing stopping
// at the first non-digit) and keeps its low 16 bits. So -5 becomes 65531, 300000 becomes 37856 and
// 65536 becomes 0. An overflow stops at the int maximum 2147483647, whose low 16 bits are 65535.
TEST(FieldValue, LeadingIntegerCutTo16Bits) {
    const IntegerCase cases[] = {
        {"", 0},       {"abc", 0},
        {"42", 42},    {"  42x", 42},
        {"\t12", 12},  {"+7", 7},
        {"-5", 65531}, {"300000", 37856},
        {"65536", 0},  {"99999999999", 65535},  // stops at the int range, like atoi
        {"1.9", 1},    {"x5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fieldValue(c.text), c.value) << '"' << c.text << '"';
}

struct NumberCase {
    const char* text;
    double value;
    bool holds;
};

// leadingNumber gives the value of the leading number, or 0 when there is none or it is out of
// range. holdsNumber also demands that only blanks surround it, and rejects "-0" and ".0" even
// though both read as 0.
TEST(FieldValue, LeadingNumberAndStrictCheck) {
    const NumberCase cases[] = {
        {"5", 5.0, true},      {" 5\t", 5.0, true},  {"0.5", 0.5, true},  {".5", 0.5, true},
        {"1e3", 1000.0, true}, {"-2.5", -2.5, true}, {"+3", 3.0, true},   {"0", 0.0, true},
        {"0.0", 0.0, true},    {"", 0.0, false},     {"abc", 0.0, false}, {"5 x", 5.0, false},
        {"5abc", 5.0, false},  {"-0", 0.0, false},   {".0", 0.0, false},  {"1e999", 0.0, false},
        {"nan", 0.0, false},   {"inf", 0.0, false},  {"1e", 1.0, false},  {"  ", 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leadingNumber(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(holdsNumber(c.text), c.holds) << '"' << c.text << '"';
    }
}

// The fraction is shown as a percent without trailing zeros; NaN shows as "0".
TEST(FieldValue, PearsonPercentText) {
    EXPECT_EQ(pearsonPercentText(0.05), "5");
    EXPECT_EQ(pearsonPercentText(0.955), "95.5");
    EXPECT_EQ(pearsonPercentText(0.0), "0");
    EXPECT_EQ(pearsonPercentText(std::nan("")), "0");
}

struct LimitCase {
    std::uint16_t reference;
    std::uint16_t percent;
    std::uint16_t low;
    std::uint16_t high;
};

// The difference ref * percent / 100 is subtracted and added as a real number. Each limit is
// truncated toward zero and then kept to 16 bits. For 3 at 150%: 3 - 4.5 = -1.5 becomes -1, then
// 65535; 3 + 4.5 = 7.5 becomes 7.
TEST(Limits, PercentageTruncatesTheLimit) {
    const LimitCase cases[] = {
        {1005, 10, 904, 1105},  // 904.5 and 1105.5
        {1000, 0, 1000, 1000},  {1, 50, 0, 1},
        {3, 150, 65535, 7},      // -1.5 truncates toward zero to -1
        {50, 200, 65486, 150},   // negative low wraps
        {65535, 100, 0, 65534},  // 131070 keeps its low 16 bits
    };
    for (const auto& c : cases) {
        const Limits l = percentageLimits(all(c.reference), c.percent);
        EXPECT_EQ(l.low, all(c.low)) << c.reference << " " << c.percent;
        EXPECT_EQ(l.high, all(c.high)) << c.reference << " " << c.percent;
    }
}

// The one-key setting's rule beside it, on the same references.
TEST(Limits, OneKeyRuleTruncatesTheDifference) {
    // Here the difference is truncated before it is applied: 1005 at 10% gives d = 100, so the low
    // limit is 905, where percentageLimits gives 904.
    const LimitCase cases[] = {
        {1005, 10, 905, 1105},  // d = 100
        {3, 150, 65535, 7},     // d = 4
        {50, 200, 65486, 150},
        {65535, 100, 0, 65534},
    };
    for (const auto& c : cases) {
        const HeadLimits l = deriveOneKeyLimits(all(c.reference), {1, c.percent, 0, 0});
        EXPECT_EQ(l.low, all(c.low)) << c.reference << " " << c.percent;
        EXPECT_EQ(l.high, all(c.high)) << c.reference << " " << c.percent;
    }
}

// gapLimits(reference, low gap, high gap) wraps in 16 bits: 50 - 100 becomes 65486, and 65500 +
// 100 = 65600 becomes 64.
TEST(Limits, GapsWrapIn16Bits) {
    const Limits l = gapLimits(all(50), 100, 7);
    EXPECT_EQ(l.low, all(65486));
    EXPECT_EQ(l.high, all(57));
    EXPECT_EQ(gapLimits(all(65500), 0, 100).high, all(64));
}

// Only channel 7 changes, and it uses its own reference of 2000 to give 1900 and 2200. Channel
// indices -1 and 32 leave every limit as it was.
TEST(Limits, ApplyToOneChannelKeepsTheOthers) {
    Limits limits = gapLimits(all(1000), 10, 10);
    ChannelValues reference = all(1000);
    reference[7] = 2000;
    applyGapToChannel(limits, reference, 7, 100, 200);
    for (int ch = 0; ch < kHeadChannels; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        EXPECT_EQ(limits.low[i], ch == 7 ? 1900 : 990);
        EXPECT_EQ(limits.high[i], ch == 7 ? 2200 : 1010);
    }
    const Limits before = limits;
    applyGapToChannel(limits, reference, -1, 1, 1);
    applyGapToChannel(limits, reference, 32, 1, 1);
    EXPECT_EQ(limits, before);
}

// ---- readings and the baseline -----------------------------------------------------

Reading row(int label, bool checked, std::uint16_t value) { return {label, checked, all(value)}; }

// Each reading takes the next counter value as its label, is checked, and goes on top. clear
// empties the rows, and insertTop does not advance the counter, so the next added reading is
// labelled 2.
TEST(Readings, CounterLabelsNewestOnTopAndLoadLeavesIt) {
    Readings readings;
    readings.addReading(all(1));
    readings.addReading(all(2));
    ASSERT_EQ(readings.rows().size(), 2u);
    EXPECT_EQ(readings.rows()[0], row(1, true, 2));
    EXPECT_EQ(readings.rows()[1], row(0, true, 1));
    readings.clear();
    readings.insertTop(row(7, false, 9));
    EXPECT_EQ(readings.counter(), 2);
    readings.addReading(all(3));
    EXPECT_EQ(readings.rows()[0].label, 2);
}

// The average is an integer mean over checked rows, truncated (3 and 4 give 3). The sum is not
// held in 16 bits, since two readings of 65535 average to 65535. An empty list or one with no
// checked rows gives nullopt.
TEST(Baseline, AverageTruncatesOverCheckedRowsOnly) {
    EXPECT_EQ(averageOfChecked({row(1, true, 1002), row(0, true, 1001)}), all(1001));
    EXPECT_EQ(averageOfChecked({row(2, true, 3), row(1, false, 1000), row(0, true, 4)}), all(3));
    EXPECT_EQ(averageOfChecked({row(1, true, 65535), row(0, true, 65535)}), all(65535));
    EXPECT_EQ(averageOfChecked({row(0, false, 5)}), std::nullopt);
    EXPECT_EQ(averageOfChecked({}), std::nullopt);
}

// The method fields are a percentage flag, a percent, a low gap and a high gap. Averaged derives
// the limits from the new reference. An empty list keeps the given reference and applies the
// method to it. NoneChecked returns the reference and current limits untouched, which the dialog
// reports as ERR.
TEST(Baseline, OutcomesByReadingsList) {
    const ThresholdMethod gaps{false, 0, 10, 20};
    const ThresholdMethod percent{true, 10, 0, 0};
    const Limits current = gapLimits(all(5), 1, 1);

    const auto averaged =
        getBaseline({row(1, true, 1002), row(0, true, 1001)}, all(7), current, gaps);
    EXPECT_EQ(averaged.outcome, BaselineOutcome::Averaged);
    EXPECT_EQ(averaged.reference, all(1001));
    EXPECT_EQ(averaged.limits, gapLimits(all(1001), 10, 20));

    const auto kept = getBaseline({}, all(1005), current, percent);
    EXPECT_EQ(kept.outcome, BaselineOutcome::KeptReference);
    EXPECT_EQ(kept.reference, all(1005));
    EXPECT_EQ(kept.limits.low, all(904));
    EXPECT_EQ(kept.limits.high, all(1105));

    const auto none = getBaseline({row(0, false, 1000)}, all(7), current, gaps);
    EXPECT_EQ(none.outcome, BaselineOutcome::NoneChecked);
    EXPECT_EQ(none.reference, all(7));
    EXPECT_EQ(none.limits, current);
}

// ---- order text ------------------------------------------------------------------------

TEST(OrderText, FormatsTwoDigitGroups) {
    // Each entry is printed as two digits, comma separated; an entry of 255 shows as 99.
    EXPECT_EQ(orderText(identityOrder()),
              "00,01,02,03,04,05,06,07,08,09,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
              "26,27,28,29,30,31");
    ChannelBytes big = identityOrder();
    big[0] = 255;
    EXPECT_EQ(orderText(big).substr(0, 6), "99,01,");
}

TEST(OrderText, ParsesDigitsAndNamesEveryBadEntry) {
    ChannelBytes reversed{};
    for (std::size_t i = 0; i < reversed.size(); ++i)
        reversed[i] = static_cast<std::uint8_t>(31 - i);
    // Printing and then parsing the reversed order gives it back unchanged.
    const ParsedOrder back = parseOrderText(orderText(reversed));
    EXPECT_TRUE(back.valid());
    EXPECT_EQ(back.entries, reversed);

    // Entries 45 and 32 lie outside 0 to 31. Both positions are reported in order, and the parsed
    // value is still stored.
    std::string text = orderText(identityOrder());
    text.replace(text.size() - 2, 2, "32");
    text.replace(0, 2, "45");
    const ParsedOrder bad = parseOrderText(text);
    EXPECT_EQ(bad.invalidPositions, (std::vector<int>{0, 31}));
    EXPECT_EQ(bad.entries[31], 32);

    // The masked field's blanks separate groups just as commas do; missing
    // digits are the field's default 0.
    const ParsedOrder shortText = parseOrderText("01 02 3");
    EXPECT_TRUE(shortText.valid());
    EXPECT_EQ(shortText.entries[0], 1);
    EXPECT_EQ(shortText.entries[1], 2);
    // A single digit fills the first of a group's two places, so "3" reads as 30; groups that are
    // missing stay 0.
    EXPECT_EQ(shortText.entries[2], 30);
    EXPECT_EQ(shortText.entries[3], 0);
}

}  // namespace
}  // namespace veltra::setting
