/*
 * Tests how heads are judged: the verdict of one BoardRecord, its Pearson coefficient against the
 * reference, latched excess marks, judging the grid in use of a ChannelState, and the automatic
 * clearing of marks. Most cases start from a head that passes and change one thing, so each
 * expectation isolates one rule. Grid tests fill every head of the 8 x 8 store, then set GUIROW
 * and GUICOL, so heads outside the grid in use can be made to fail and shown to be ignored.
 * JudgeGrid returns verdicts row by row, stores failHeadCount and stores Pearson results. The
 * clearing functions then read the stored count together with the marks.
 */
#include "engine/head_judgement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace veltra {
namespace {

// Every comparison with NaN is false. The NaN cases expect Pass, so a Pearson failure needs a
// value that is really below the threshold.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// All channels open, limits 100..200, raw and reference at 150.
BoardRecord passingHead() {
    BoardRecord head;
    head.THRESHOLD_LOW.fill(100);
    head.THRESHOLD_HIGH.fill(200);
    head.rawData.fill(150);
    // The reference is flat, so its Pearson coefficient has a zero denominator and comes out as 0,
    // as the zero-denominator tests below rely on.
    head.REFERENCE.fill(150);
    return head;
}

// Only the listed channels open.
void openOnly(BoardRecord& head, std::initializer_list<int> open) {
    // MASK 0 means open and any other value means not judged. Closing everything first and then
    // reopening the listed channels leaves exactly those open.
    head.MASK.fill(1);
    for (int ch : open) head.MASK[static_cast<std::size_t>(ch)] = 0;
}

// ---- verdict of one head ---------------------------------------------------------

struct VerdictCase {
    std::string name;
    std::function<void(BoardRecord&)> setup;
    HeadVerdict expected;
};

class JudgeHeadTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(JudgeHeadTest, Verdict) {
    BoardRecord head = passingHead();
    GetParam().setup(head);
    // Each case mutates a fresh passingHead, so the cases cannot affect one another.
    EXPECT_EQ(JudgeHead(head), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeHeadTest,
    ::testing::Values(VerdictCase{"InsideLimits", [](BoardRecord&) {}, HeadVerdict::Pass},
                      VerdictCase{"EqualUpperLimitPasses",
                                  [](BoardRecord& h) { h.rawData[7] = 200; }, HeadVerdict::Pass},
                      VerdictCase{"EqualLowerLimitPasses",
                                  [](BoardRecord& h) { h.rawData[7] = 100; }, HeadVerdict::Pass},
                      VerdictCase{"OneAboveUpperFails", [](BoardRecord& h) { h.rawData[31] = 201; },
                                  HeadVerdict::Fail},
                      VerdictCase{"OneBelowLowerFails", [](BoardRecord& h) { h.rawData[0] = 99; },
                                  HeadVerdict::Fail},
                      // Limits and values above 32767 compare as unsigned.
                      VerdictCase{"UnsignedAboveUpper",
                                  [](BoardRecord& h) {
                                      h.THRESHOLD_HIGH[3] = 0x7000;
                                      // As signed 16-bit numbers 0x9000 would be negative and pass
                                      // under 0x7000. Unsigned, it is above the limit.
                                      h.rawData[3] = 0x9000;
                                  },
                                  HeadVerdict::Fail},
                      VerdictCase{"UnsignedBelowLower",
                                  [](BoardRecord& h) {
                                      h.THRESHOLD_LOW[3] = 0x9000;
                                      h.THRESHOLD_HIGH[3] = 0xFFFF;
                                      // Signed, 0x9000 would be negative and 0x1000 above it.
                                      // Unsigned, 0x1000 is below the lower limit.
                                      h.rawData[3] = 0x1000;
                                  },
                                  HeadVerdict::Fail},
                      VerdictCase{"ClosedChannelNotJudged",
                                  [](BoardRecord& h) {
                                      // MASK 1 closes channel 4, so its 9000 is ignored.
                                      h.MASK[4] = 1;
                                      h.rawData[4] = 9000;
                                      h.MASK[5] = 2;  // grey: shown, not judged
                                      h.rawData[5] = 0;
                                  },
                                  HeadVerdict::Pass},
                      VerdictCase{"AllClosedIsLoadEvenOutOfLimits",
                                  [](BoardRecord& h) {
                                      // With no open channel the verdict is Load, which is decided
                                      // before any limit check.
                                      h.MASK.fill(1);
                                      h.rawData.fill(9000);
                                  },
                                  HeadVerdict::Load},
                      VerdictCase{"LoadOverridesPearson",
                                  [](BoardRecord& h) {
                                      // All grey counts as no open channel too. Load then wins
                                      // over a Pearson result (0.0 against 0.9) that would
                                      // otherwise fail.
                                      h.MASK.fill(2);
                                      h.PEARSONEN = 1;
                                      h.PEARSONTHRES = 0.9;
                                      h.pearsonR = 0.0;
                                  },
                                  HeadVerdict::Load},
                      VerdictCase{"PearsonBelowThresholdFails",
                                  [](BoardRecord& h) {
                                      h.PEARSONEN = 1;
                                      h.PEARSONTHRES = 0.9;
                                      // Just below the threshold, so the Pearson check alone fails
                                      // the head.
                                      h.pearsonR = 0.8999;
                                  },
                                  HeadVerdict::Fail},
                      VerdictCase{"PearsonEqualThresholdPasses",
                                  [](BoardRecord& h) {
                                      h.PEARSONEN = 1;
                                      h.PEARSONTHRES = 0.9;
                                      // Equality passes: Pearson fails only when r is strictly
                                      // below the threshold.
                                      h.pearsonR = 0.9;
                                  },
                                  HeadVerdict::Pass},
                      VerdictCase{"PearsonNaNNeverFails",
                                  [](BoardRecord& h) {
                                      h.PEARSONEN = 1;
                                      h.PEARSONTHRES = 0.9;
                                      h.pearsonR = kNaN;
                                  },
                                  HeadVerdict::Pass},
                      VerdictCase{"PearsonNaNThresholdNeverFails",
                                  [](BoardRecord& h) {
                                      h.PEARSONEN = 1;
                                      h.PEARSONTHRES = kNaN;
                                      // A NaN threshold makes the comparison false as well, so
                                      // even r = 0 passes.
                                      h.pearsonR = 0.0;
                                  },
                                  HeadVerdict::Pass},
                      VerdictCase{"PearsonOffIgnoresThreshold",
                                  [](BoardRecord& h) {
                                      h.PEARSONEN = 0;
                                      h.PEARSONTHRES = 0.9;
                                      // With PEARSONEN 0 the stored r and threshold are not looked
                                      // at.
                                      h.pearsonR = 0.0;
                                  },
                                  HeadVerdict::Pass},
                      // Values nobody confirmed are judged as nothing, whatever
                      // they would show.
                      VerdictCase{"NoDataOverPassingValues",
                                  [](BoardRecord& h) { h.noData = true; }, HeadVerdict::NoData},
                      VerdictCase{"NoDataOverFailingValues",
                                  [](BoardRecord& h) {
                                      // noData is checked before the limits and before Load, so
                                      // the verdict is NoData in all three cases.
                                      h.noData = true;
                                      h.rawData[3] = 999;
                                  },
                                  HeadVerdict::NoData},
                      VerdictCase{"NoDataOverLoad",
                                  [](BoardRecord& h) {
                                      h.noData = true;
                                      h.MASK.fill(1);
                                  },
                                  HeadVerdict::NoData}),
    [](const auto& info) { return info.param.name; });

// ---- Pearson coefficient ---------------------------------------------------------

// Channels 0..3 open with x = (1, 2, 3, 4) * sx and y = (2, 4, 5, 9) * sy, the
// rest closed. By hand with n = 32 (closed channels count as zero pairs):
// Sx = 10, Sy = 20, Sxy = 61, Sxx = 30, Syy = 126;
// num = 61 - 200/32 = 54.75; den = sqrt((30 - 100/32) * (126 - 400/32))
//     = sqrt(26.875 * 113.5); r = 0.9913156358538542. Scaling does not change r.
// Counting only the four open channels would give 11 / sqrt(130) = 0.9648.
TEST(PearsonCoefficient, MatchesHandComputationWithNFixedAt32) {
    // At the larger scale, x reaches 64000 and y reaches 63000, both still inside uint16. Positive
    // scaling leaves r unchanged, so both runs expect the same value.
    for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{16000, 7000}}) {
        SCOPED_TRACE("scale " + std::to_string(sx) + ", " + std::to_string(sy));
        BoardRecord head;
        openOnly(head, {0, 1, 2, 3});
        const int xs[] = {1, 2, 3, 4};
        const int ys[] = {2, 4, 5, 9};
        for (std::size_t ch = 0; ch < 4; ++ch) {
            head.rawData[ch] = static_cast<std::uint16_t>(xs[ch] * sx);
            head.REFERENCE[ch] = static_cast<std::uint16_t>(ys[ch] * sy);
        }
        // A closed channel's values stay out of the sums.
        head.rawData[9] = 65535;
        head.REFERENCE[9] = 3;
        // The 1e-12 tolerance only absorbs floating-point rounding in the sums.
        EXPECT_NEAR(PearsonCoefficient(head), 0.9913156358538542, 1e-12);
    }
}

TEST(PearsonCoefficient, PerfectAndInverseCorrelation) {
    BoardRecord head;
    for (std::size_t ch = 0; ch < 32; ++ch) {
        // Raw runs from 1000 to 32000 and reference from 500 to 62500. Both are linear in the
        // channel with positive slopes, so r = 1.
        head.rawData[ch] = static_cast<std::uint16_t>(1000 + 1000 * ch);
        head.REFERENCE[ch] = static_cast<std::uint16_t>(500 + 2000 * ch);
    }
    EXPECT_NEAR(PearsonCoefficient(head), 1.0, 1e-12);
    for (std::size_t ch = 0; ch < 32; ++ch) {
        // A falling reference, from 65535 down to 3535, mirrors the rising raw data, so r = -1.
        head.REFERENCE[ch] = static_cast<std::uint16_t>(65535 - 2000 * ch);
    }
    EXPECT_NEAR(PearsonCoefficient(head), -1.0, 1e-12);
}

TEST(PearsonCoefficient, ZeroDenominatorGivesZero) {
    // Three heads that give a zero denominator: no open channel, raw data all 150, and reference
    // all 150.
    BoardRecord allClosed = passingHead();
    allClosed.MASK.fill(1);

    BoardRecord flatRaw = passingHead();
    for (std::size_t ch = 0; ch < 32; ++ch) flatRaw.REFERENCE[ch] = static_cast<std::uint16_t>(ch);

    BoardRecord flatReference = passingHead();
    for (std::size_t ch = 0; ch < 32; ++ch) {
        flatReference.rawData[ch] = static_cast<std::uint16_t>(ch);
    }

    for (const BoardRecord& head : {allClosed, flatRaw, flatReference}) {
        const double r = PearsonCoefficient(head);
        // The result must be exactly 0 and not NaN. Otherwise the threshold comparison would be
        // false and the head could never fail.
        EXPECT_FALSE(std::isnan(r));
        EXPECT_EQ(r, 0.0);
    }
    // So any positive threshold fails such a head.
    flatRaw.PEARSONEN = 1;
    flatRaw.PEARSONTHRES = 0.01;
    flatRaw.pearsonR = PearsonCoefficient(flatRaw);
    // 0 < 0.01, so a flat head fails any positive threshold.
    EXPECT_EQ(JudgeHead(flatRaw), HeadVerdict::Fail);
}

// ---- excess marks ------------------------------------------------------------------

TEST(MarkExcess, MarksOnlyOpenChannelsStrictlyAboveUpperLimit) {
    BoardRecord head = passingHead();
    head.rawData[0] = 201;  // open, above: marked
    head.rawData[1] = 200;  // open, equal: not marked
    head.rawData[2] = 10;   // open, below the lower limit: not marked
    head.MASK[3] = 1;
    head.rawData[3] = 9000;  // closed
    head.MASK[4] = 2;
    head.rawData[4] = 9000;  // grey

    // True means at least one new mark was set in this pass.
    EXPECT_TRUE(MarkExcess(head));
    ChannelBytes expected{};
    expected[0] = 1;
    EXPECT_EQ(head.excessMark, expected);

    // Latched: a second pass finds nothing new, and the mark stays when the
    // value comes back inside the limits.
    EXPECT_FALSE(MarkExcess(head));
    head.rawData[0] = 150;
    EXPECT_FALSE(MarkExcess(head));
    EXPECT_EQ(head.excessMark, expected);
}

TEST(MarkExcess, GridMarksWhetherIndicationIsOnOrOff) {
    // Marking must not depend on GUIOVERD: both 0 and 1 must leave channel 12 marked.
    for (int overd : {0, 1}) {
        ChannelState state;
        state.GUIROW = 1;
        state.GUICOL = 1;
        state.GUIOVERD = overd;
        state.update(0, 0, [](BoardRecord& h) {
            h = passingHead();
            h.rawData[12] = 500;
        });
        JudgeGrid(state);
        EXPECT_EQ(state.snapshot(0, 0).excessMark[12], 1) << "GUIOVERD " << overd;
    }
}

TEST(MarkExcess, StateVersionMovesOnlyForNewMarks) {
    ChannelState state;
    state.update(0, 1, [](BoardRecord& h) {
        h = passingHead();
        h.rawData[2] = 300;
    });
    // Each head has its own version counter, which changes when that head is written.
    const auto before = state.version(0, 1);
    // A new mark bumps the version, but a pass that marks nothing leaves it alone. Nothing is
    // rewritten needlessly.
    EXPECT_TRUE(MarkExcess(state, 0, 1));
    const auto marked = state.version(0, 1);
    EXPECT_GT(marked, before);
    EXPECT_FALSE(MarkExcess(state, 0, 1));
    EXPECT_EQ(state.version(0, 1), marked);
    // Row 8 lies outside the 8 x 8 store, so the call marks nothing and returns false.
    EXPECT_FALSE(MarkExcess(state, 8, 0));  // no such head
}

// ---- the grid --------------------------------------------------------------------

class JudgeGridTest : public ::testing::Test {
protected:
    // Resets all 64 heads to passing, whatever the grid size. Calling it again also wipes edits
    // from an earlier layout.
    void layout(int rows, int cols) {
        state.GUIROW = rows;
        state.GUICOL = cols;
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                state.update(r, c, [](BoardRecord& h) { h = passingHead(); });
            }
        }
    }
    void edit(int row, int col, const std::function<void(BoardRecord&)>& f) {
        state.update(row, col, f);
    }
    ChannelState state;
};

TEST_F(JudgeGridTest, FailHeadCountOverTwoByFourGrid) {
    layout(2, 4);
    edit(0, 1, [](BoardRecord& h) { h.rawData[5] = 300; });  // over the limit
    edit(1, 3, [](BoardRecord& h) { h.rawData[5] = 50; });   // under the limit
    edit(0, 3, [](BoardRecord& h) {                          // Pearson fails
        for (std::size_t ch = 0; ch < 32; ++ch) {
            // Raw runs from 101 to 194, inside 100 to 200, so only the Pearson check can fail this
            // head.
            h.rawData[ch] = static_cast<std::uint16_t>(101 + 3 * ch);
        }
        h.PEARSONEN = 1;
        h.PEARSONTHRES = 0.5;  // the reference is flat: r = 0
    });
    edit(1, 0, [](BoardRecord& h) {  // LOAD does not count as failing
        h.MASK.fill(1);
        h.rawData.fill(0);
    });
    // Failing heads outside the grid in use are not judged.
    edit(2, 0, [](BoardRecord& h) { h.rawData[0] = 999; });
    // Column 4 lies outside the 4 columns in use.
    edit(0, 4, [](BoardRecord& h) { h.rawData[0] = 999; });

    const std::vector<HeadVerdict> verdicts = JudgeGrid(state);

    using enum HeadVerdict;
    // Index is row * cols + col, so head (1, 3) is the last entry.
    const std::vector<HeadVerdict> expected = {Pass, Fail, Pass, Fail,   // row 0
                                               Load, Pass, Pass, Fail};  // row 1
    EXPECT_EQ(verdicts, expected);
    // Heads (0, 1), (0, 3) and (1, 3) fail. The Load head is not counted.
    EXPECT_EQ(state.failHeadCount.load(), 3);
    // JudgeGrid stores the computed r on the head it judged.
    EXPECT_EQ(state.snapshot(0, 3).pearsonR, 0.0);
}

// A head without data keeps failHeadCount above 0, so neither the pass lamp
// nor the PASS overlay can show; an answered reading gives the verdict back.
TEST_F(JudgeGridTest, AHeadWithoutDataCountsAsNotPassed) {
    layout(2, 4);
    // Head (1, 2) sits at index 1 * 4 + 2 = 6. NoData counts toward failHeadCount even though its
    // verdict is not Fail.
    state.setNoData(1, 2);
    using enum HeadVerdict;
    EXPECT_EQ(JudgeGrid(state),
              (std::vector<HeadVerdict>{Pass, Pass, Pass, Pass, Pass, Pass, NoData, Pass}));
    EXPECT_EQ(state.failHeadCount.load(), 1);
    state.setNoData(1, 2);  // still none: nothing new to draw
    const std::uint64_t version = state.version(1, 2);
    state.setNoData(1, 2);
    EXPECT_EQ(state.version(1, 2), version);

    // Writing raw data, even the same values, clears the no-data state, and the head is judged
    // normally again.
    state.setRawData(1, 2, state.snapshot(1, 2).rawData);
    EXPECT_EQ(JudgeGrid(state), std::vector<HeadVerdict>(8, Pass));
    EXPECT_EQ(state.failHeadCount.load(), 0);
}

TEST_F(JudgeGridTest, StoresPearsonOnlyForHeadsThatUseIt) {
    layout(1, 2);
    edit(0, 0, [](BoardRecord& h) {
        for (std::size_t ch = 0; ch < 32; ++ch) {
            h.rawData[ch] = static_cast<std::uint16_t>(110 + ch);
            // Both arrays are linear in the channel, so r = 1. The stored -5 on this head must be
            // replaced.
            h.REFERENCE[ch] = static_cast<std::uint16_t>(120 + 2 * ch);
        }
        h.PEARSONEN = 1;
        h.pearsonR = -5.0;
    });
    edit(0, 1, [](BoardRecord& h) { h.pearsonR = -5.0; });
    JudgeGrid(state);
    EXPECT_NEAR(state.snapshot(0, 0).pearsonR, 1.0, 1e-12);
    // Head (0, 1) has Pearson off, so JudgeGrid does not touch its pearsonR.
    EXPECT_EQ(state.snapshot(0, 1).pearsonR, -5.0);
}

TEST_F(JudgeGridTest, RowsAndColumnsBeyondEightAreClamped) {
    // 9 rows are clamped to 8, giving 8 verdicts. Head (7, 0) is in the last row and is still
    // counted.
    layout(9, 1);
    edit(7, 0, [](BoardRecord& h) { h.rawData[0] = 999; });
    EXPECT_EQ(JudgeGrid(state).size(), 8u);
    EXPECT_EQ(state.failHeadCount.load(), 1);

    // The new layout resets head (7, 0), so only head (7, 7) fails.
    layout(9, 9);
    edit(7, 7, [](BoardRecord& h) { h.rawData[0] = 999; });
    EXPECT_EQ(JudgeGrid(state).size(), 64u);
    EXPECT_EQ(state.failHeadCount.load(), 1);
    ClearExcessMarks(state);
    // Clearing covers the same clamped grid, reaching head (7, 7).
    EXPECT_EQ(state.snapshot(7, 7).excessMark, ChannelBytes{});
}

TEST_F(JudgeGridTest, EmptyGridJudgesNothing) {
    // Zero rows make the grid empty. The count must be rewritten to 0 rather than keep the earlier
    // 5.
    layout(0, 3);
    state.failHeadCount = 5;
    EXPECT_TRUE(JudgeGrid(state).empty());
    EXPECT_EQ(state.failHeadCount.load(), 0);
}

// ---- automatic clearing ----------------------------------------------------------

TEST_F(JudgeGridTest, MarksClearOnceEveryOpenChannelIsMarkedAndNothingFails) {
    layout(1, 2);
    // Both heads keep only channels 0 and 1 open: 4 open channels in the grid.
    for (int c : {0, 1}) edit(0, c, [](BoardRecord& h) { openOnly(h, {0, 1}); });

    // Paint 1: both open channels of head 0 over the limit: marked, FAIL.
    edit(0, 0, [](BoardRecord& h) { h.rawData[0] = h.rawData[1] = 250; });
    JudgeGrid(state);
    EXPECT_EQ(state.snapshot(0, 0).excessMark[0], 1);
    EXPECT_EQ(state.failHeadCount.load(), 1);

    // Paint 2: back inside; head 1's open channels are still unmarked.
    edit(0, 0, [](BoardRecord& h) { h.rawData[0] = h.rawData[1] = 150; });
    // 2 of 4 open channels are marked, so the marks stay.
    JudgeGrid(state);
    EXPECT_EQ(state.snapshot(0, 0).excessMark[0], 1);

    // Paint 3 and 4: head 1 goes over and comes back; now 4 open, 4 marked.
    edit(0, 1, [](BoardRecord& h) { h.rawData[0] = h.rawData[1] = 250; });
    // All 4 open channels are now marked, but head 1 fails. A nonzero failHeadCount blocks
    // clearing.
    JudgeGrid(state);
    EXPECT_EQ(state.snapshot(0, 1).excessMark[1], 1) << "failing: no clearing yet";
    edit(0, 1, [](BoardRecord& h) { h.rawData[0] = h.rawData[1] = 150; });
    // Nothing fails and 4 of 4 open channels are marked. This JudgeGrid clears every mark.
    JudgeGrid(state);
    EXPECT_EQ(state.snapshot(0, 0).excessMark, ChannelBytes{});
    EXPECT_EQ(state.snapshot(0, 1).excessMark, ChannelBytes{});
}

struct ClearingCase {
    std::string name;
    int rows;
    int cols;
    int failHeadCount;
    std::function<void(ChannelState&)> setup;  // on 1..n passing heads, channels 0, 1 open
    bool due;
};

class ClearingTest : public ::testing::TestWithParam<ClearingCase> {};

TEST_P(ClearingTest, Due) {
    const ClearingCase& tc = GetParam();
    ChannelState state;
    state.GUIROW = tc.rows;
    state.GUICOL = tc.cols;
    // The count is set directly, so the clearing check reads the stored failHeadCount rather than
    // judging.
    state.failHeadCount = tc.failHeadCount;
    // All four heads of the 2 x 2 area are prepared; the case's rows and columns decide which are
    // in use.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            state.update(r, c, [](BoardRecord& h) {
                h = passingHead();
                openOnly(h, {0, 1});
            });
        }
    }
    tc.setup(state);
    EXPECT_EQ(ExcessMarksDueForClearing(state), tc.due);
    // The check and the clearing agree: ClearExcessMarksIfDue returns true only when it cleared.
    EXPECT_EQ(ClearExcessMarksIfDue(state), tc.due);
    if (tc.due) {
        EXPECT_EQ(state.snapshot(0, 0).excessMark, ChannelBytes{});
    }
}

// Sets marks directly without judging, so each case controls the counts exactly.
void mark(ChannelState& s, int r, int c, std::initializer_list<int> channels) {
    s.update(r, c, [&](BoardRecord& h) {
        for (int ch : channels) h.excessMark[static_cast<std::size_t>(ch)] = 1;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearingTest,
    ::testing::Values(ClearingCase{"AllOpenMarked", 1, 1, 0,
                                   [](ChannelState& s) {
                                       mark(s, 0, 0, {0, 1});
                                   },
                                   true},
                      ClearingCase{"OneOpenUnmarked", 1, 1, 0,
                                   [](ChannelState& s) { mark(s, 0, 0, {0}); }, false},
                      ClearingCase{"FailingHeadBlocks", 1, 1, 1,
                                   [](ChannelState& s) {
                                       mark(s, 0, 0, {0, 1});
                                   },
                                   false},
                      // 2 open, 3 marked: the count never meets while the stale mark stays.
                      ClearingCase{"MarkOnClosedChannelKeepsItOff", 1, 1, 0,
                                   [](ChannelState& s) {
                                       mark(s, 0, 0, {0, 1, 9});
                                   },
                                   false},
                      ClearingCase{"MarkedChannelClosedLater", 1, 1, 0,
                                   [](ChannelState& s) {
                                       mark(s, 0, 0, {0, 1});
                                       // Closing channel 1 after it was marked leaves 1 open and 2
                                       // marked. Clearing needs the two counts equal, not more
                                       // marks than open channels.
                                       s.update(0, 0, [](BoardRecord& h) { h.MASK[1] = 1; });
                                   },
                                   false},
                      ClearingCase{"CountsOverEveryHeadInUse", 2, 2, 0,
                                   [](ChannelState& s) {
                                       mark(s, 0, 0, {0, 1});
                                       mark(s, 1, 1, {0, 1});
                                       mark(s, 0, 1, {0, 1});
                                       mark(s, 1, 0, {0});  // 8 open, 7 marked
                                   },
                                   false},
                      // Only the two counts are compared, over the whole grid: a closed
                      // channel's mark makes up for an unmarked open one on another head.
                      ClearingCase{"CountsNotChannels", 2, 2, 0,
                                   [](ChannelState& s) {
                                       mark(s, 0, 0, {0, 1});
                                       mark(s, 1, 1, {0, 1});
                                       mark(s, 0, 1, {0});
                                       mark(s, 1, 0, {0, 1, 5});  // 8 open, 8 marked
                                   },
                                   true},
                      ClearingCase{"HeadsOutsideGridIgnored", 1, 1, 0,
                                   [](ChannelState& s) {
                                       mark(s, 0, 0, {0, 1});
                                       mark(s, 1, 0, {7});  // row 1 is not in use
                                   },
                                   true},
                      ClearingCase{"EmptyGridNever", 0, 2, 0, [](ChannelState&) {}, false}),
    [](const auto& info) { return info.param.name; });

TEST(ClearExcessMarks, ClearsOnlyHeadsInUse) {
    ChannelState state;
    state.GUIROW = 1;
    state.GUICOL = 2;
    mark(state, 0, 0, {0, 31});
    mark(state, 0, 1, {4});
    mark(state, 1, 0, {4});  // outside the grid in use
    // Clears unconditionally, whatever the counts or failHeadCount, but only on heads in the grid
    // in use.
    ClearExcessMarks(state);
    EXPECT_EQ(state.snapshot(0, 0).excessMark, ChannelBytes{});
    EXPECT_EQ(state.snapshot(0, 1).excessMark, ChannelBytes{});
    EXPECT_EQ(state.snapshot(1, 0).excessMark[4], 1);
}

}  // namespace
}  // namespace veltra
