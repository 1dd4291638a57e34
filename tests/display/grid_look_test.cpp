// Colours and texts a channel or head shows.
#include "display/grid_look.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veltra {
namespace {

// Builds a record in which only channel 4 has a raw value and limits; every test here reads
// channel 4, so the other channels keep their defaults and cannot affect the result.
BoardRecord limits(std::uint16_t raw, std::uint16_t low, std::uint16_t high) {
    BoardRecord head;
    head.rawData[4] = raw;
    head.THRESHOLD_LOW[4] = low;
    head.THRESHOLD_HIGH[4] = high;
    return head;
}

// Each case is a raw value against the limits 100 and 1000: a value on either limit counts as
// inside, and an excess mark only wins when the overd flag is also passed. For example, 1001 with
// a mark but overd false still gives kBarHigh.
TEST(GridLook, BarTopColourByStateAndExcessMark) {
    struct Case {
        std::uint16_t raw;
        bool marked;
        bool overd;
        Rgb16 want;
    };
    const Case cases[] = {
        {500, false, false, look::kBarNormal},
        {1000, false, false, look::kBarNormal},  // at the upper limit: inside
        {1001, false, false, look::kBarHigh},
        {100, false, false, look::kBarNormal},  // at the lower limit: inside
        {99, false, false, look::kBarLow},
        {500, true, true, look::kBarExcess},  // marked, shown whatever the value
        {1001, true, false, look::kBarHigh},  // marks show only with GUIOVERD
        {99, true, true, look::kBarExcess},
    };
    for (const Case& c : cases) {
        BoardRecord head = limits(c.raw, 100, 1000);
        // The mark is set per case, so an earlier case's mark never carries into the next one.
        head.excessMark[4] = c.marked ? 1 : 0;
        EXPECT_EQ(ValueBarTopColor(head, 4, c.overd), c.want) << c.raw << " " << c.marked;
    }
}

// Both colour functions treat a value on a limit as inside: 1000 and 100 get the inside colours,
// while 1001 and 99 get the above and below colours.
TEST(GridLook, DiffTextAndLabelColours) {
    EXPECT_EQ(DiffTextColor(limits(1001, 100, 1000), 4), (Rgb{255, 50, 50}));
    EXPECT_EQ(DiffTextColor(limits(99, 100, 1000), 4), (Rgb{255, 255, 50}));
    EXPECT_EQ(DiffTextColor(limits(1000, 100, 1000), 4), (Rgb{50, 155, 50}));
    EXPECT_EQ(LabelFillColor(limits(1001, 100, 1000), 4), (Rgb{255, 200, 100}));
    EXPECT_EQ(LabelFillColor(limits(99, 100, 1000), 4), (Rgb{255, 255, 100}));
    EXPECT_EQ(LabelFillColor(limits(100, 100, 1000), 4), (Rgb{100, 255, 100}));
}

// The difference is raw minus reference, taken wider than 16 bits: 0 minus 65535 gives "-65535".
// Labels are padded to two digits. Pearson texts are percentages rounded to three decimals, with
// trailing zeros dropped: 0.99873 gives "99.873%", 1.0 gives "100%", and 0.0 gives "00%".
TEST(GridLook, Texts) {
    BoardRecord head;
    head.rawData[3] = 65535;
    head.REFERENCE[3] = 0;
    head.rawData[4] = 0;
    head.REFERENCE[4] = 65535;
    EXPECT_EQ(RawText(head, 3), "65535");
    EXPECT_EQ(DiffText(head, 3), "65535");
    EXPECT_EQ(DiffText(head, 4), "-65535");  // signed, not wrapped to 16 bits
    EXPECT_EQ(LabelText(0), "00");
    EXPECT_EQ(LabelText(31), "31");
    struct Case {
        double r;
        const char* text;
    };
    const Case cases[] = {
        {0.99873, "99.873%"}, {1.0, "100%"}, {0.5, "50%"}, {0.0, "00%"}, {-0.123456, "-12.346%"},
    };
    for (const Case& c : cases) EXPECT_EQ(PearsonText(c.r), c.text) << c.r;
}

// Only a coefficient strictly above the threshold is green. A value equal to the threshold is red,
// and so is NaN, because any comparison with NaN is false.
TEST(GridLook, PearsonColourEqualityShowsRed) {
    BoardRecord head;
    head.PEARSONTHRES = 0.9;
    head.pearsonR = 0.95;
    EXPECT_EQ(PearsonTextColor(head), (Rgb{50, 150, 50}));
    head.pearsonR = 0.9;
    EXPECT_EQ(PearsonTextColor(head), (Rgb{250, 50, 50}));
    head.pearsonR = std::nan("");
    EXPECT_EQ(PearsonTextColor(head), (Rgb{250, 50, 50}));
}

// Colours are mixed on 16-bit channels and shown by their high byte. At 9 of 10 from white to
// black, each channel is 0xFF00 / 10 = 0x1980, which shows as 0x19. A length of 0 gives the first
// colour, with no division by zero.
TEST(GridLook, GradientRunsFromTheFirstColourOnSixteenBits) {
    EXPECT_EQ(GradientColor(look::kBarHigh, look::kGradientWhite, 0, 100), (Rgb{0xD0, 0, 0}));
    // Half way: (0xD000 + 0xFF00) / 2 = 0xE780, 0xFF00 / 2 = 0x7F80.
    EXPECT_EQ(GradientColor(look::kBarHigh, look::kGradientWhite, 50, 100),
              (Rgb{0xE7, 0x7F, 0x7F}));
    EXPECT_EQ(GradientColor(look::kGradientWhite, look::kGradientBlack, 9, 10),
              (Rgb{0x19, 0x19, 0x19}));
    EXPECT_EQ(GradientColor(look::kBarNormal, look::kGradientWhite, 0, 0), (Rgb{0, 0, 0xF0}));
}

// The fast renderer steps through gradients; every step must be the colour
// computed directly.
TEST(GridLook, GradientStepperMatchesTheDirectColour) {
    struct Case {
        Rgb16 from;
        Rgb16 to;
        int start;
        int len;
    };
    // The cases include length 1, odd lengths, non-zero starts, long runs, and one pair whose
    // channels rise, fall and hit both 0x0000 and 0xFFFF. Any rounding drift in the stepper would
    // build up and show in these cases.
    const Case cases[] = {
        {look::kBarHigh, look::kGradientWhite, 0, 1},
        {look::kBarLow, look::kGradientWhite, 0, 7},
        {look::kBarNormal, look::kGradientWhite, 13, 420},
        {look::kBarExcess, look::kGradientWhite, 0, 1033},
        {look::kGradientWhite, look::kGradientBlack, 0, 3},
        {look::kGradientWhite, look::kGradientBlack, 5, 61},
        {{0x1234, 0xFFFF, 0x0001}, {0xFFFF, 0x0000, 0x8001}, 2, 999},
    };
    for (const Case& c : cases) {
        GradientStepper step(c.from, c.to, c.start, c.len);
        // The position and the stepper advance together, and next() runs only after each
        // comparison. Step k from the start must therefore match position start + k.
        for (int pos = c.start; pos < c.len; ++pos, step.next()) {
            // ASSERT stops this test at the first wrong step, so a drifting stepper reports one
            // position instead of hundreds.
            ASSERT_EQ(step.color(), GradientColor(c.from, c.to, pos, c.len))
                << pos << " of " << c.len;
        }
    }
}

// Each verdict fixes a text, a fill, a text colour and a hatched flag. Of the four verdicts, only
// Load is expected to be hatched.
TEST(GridLook, Verdicts) {
    EXPECT_STREQ(LookOfVerdict(HeadVerdict::Pass).text, "PASS");
    EXPECT_EQ(LookOfVerdict(HeadVerdict::Pass).fill, (Rgb{100, 255, 100}));
    EXPECT_STREQ(LookOfVerdict(HeadVerdict::Fail).text, "FAIL");
    EXPECT_EQ(LookOfVerdict(HeadVerdict::Fail).textColor, (Rgb{250, 250, 50}));
    EXPECT_STREQ(LookOfVerdict(HeadVerdict::Load).text, "LOAD");
    EXPECT_TRUE(LookOfVerdict(HeadVerdict::Load).hatched);
    EXPECT_STREQ(LookOfVerdict(HeadVerdict::NoData).text, "NO DATA");
    EXPECT_STREQ(LookOfVerdict(HeadVerdict::NoData, Language::Chinese).text, "无数据");
    EXPECT_FALSE(LookOfVerdict(HeadVerdict::NoData).hatched);
    EXPECT_EQ(LookOfVerdict(HeadVerdict::NoData).fill, (Rgb{128, 128, 128}));
    // The other words are the same in both languages.
    EXPECT_STREQ(LookOfVerdict(HeadVerdict::Pass, Language::Chinese).text, "PASS");
}

}  // namespace
}  // namespace veltra
