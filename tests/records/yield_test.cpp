// Yield per head: the counts, the pass rate without LOAD and NODATA, the
// window of the last 50, and the marking of heads below the grid's average.

#include "records/yield.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

// Adds n records of one verdict to the head at (row, col).
void addMany(YieldCounter& y, int row, int col, HeadVerdict v, int n) {
    for (int i = 0; i < n; ++i) y.add(row, col, v);
}

TEST(Yield, CountsEveryVerdictAndRatesOnlyPassAndFail) {
    YieldCounter y;
    addMany(y, 0, 0, HeadVerdict::Pass, 3);
    addMany(y, 0, 0, HeadVerdict::Fail, 1);
    addMany(y, 0, 0, HeadVerdict::Load, 5);
    addMany(y, 0, 0, HeadVerdict::NoData, 2);
    addMany(y, 1, 2, HeadVerdict::Load, 1);
    // The pass rate is pass / (pass + fail) = 3 / 4 = 0.75. LOAD and NODATA are counted but left
    // out of the rate.
    const YieldTable t = y.table(42);
    EXPECT_EQ(t.sinceMs, 42);
    ASSERT_EQ(t.heads.size(), 2u);
    const HeadYield* h = t.find(0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->pass, 3u);
    EXPECT_EQ(h->fail, 1u);
    EXPECT_EQ(h->load, 5u);
    EXPECT_EQ(h->noData, 2u);
    EXPECT_DOUBLE_EQ(*h->passRate, 0.75);
    // A head with only LOAD records has no rate at all.
    EXPECT_FALSE(t.find(1, 2)->passRate.has_value());
    // A head that never got a record is absent from the table, and find returns null.
    EXPECT_EQ(t.find(3, 3), nullptr);
}

TEST(Yield, TheRecentRateLooksAtTheLast50Only) {
    YieldCounter y;
    addMany(y, 0, 0, HeadVerdict::Fail, 100);
    addMany(y, 0, 0, HeadVerdict::Pass, 50);
    const YieldTable t = y.table(0);
    const HeadYield& h = *t.find(0, 0);
    // Over all records the rate is 50 / 150 = 1/3, while the last 50 are all passes, so the recent
    // rate is 1.0.
    EXPECT_NEAR(*h.passRate, 1.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(*h.recentRate, 1.0);
}

struct MarkCase {
    const char* name;
    // Each head gets exactly 50 records, so passes / 50 is its rate.
    std::vector<int> passesOf50;  // per head (0, c)
    std::vector<bool> marked;
};

class YieldMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(YieldMarks, MarksHeadsTenPointsBelowTheAverage) {
    const MarkCase& c = GetParam();
    YieldCounter y;
    for (int col = 0; col < static_cast<int>(c.passesOf50.size()); ++col) {
        addMany(y, 0, col, HeadVerdict::Pass, c.passesOf50[static_cast<std::size_t>(col)]);
        addMany(y, 0, col, HeadVerdict::Fail, 50 - c.passesOf50[static_cast<std::size_t>(col)]);
    }
    const YieldTable t = y.table(0);
    for (int col = 0; col < static_cast<int>(c.marked.size()); ++col) {
        EXPECT_EQ(t.find(0, col)->marked, c.marked[static_cast<std::size_t>(col)]) << col;
    }
}

// The last argument names each instance after MarkCase::name.
INSTANTIATE_TEST_SUITE_P(
    Cases, YieldMarks,
    ::testing::Values(
        // Average 90% (135 of 150): 80% is exactly 10 points below.
        MarkCase{"ExactlyTenPointsBelow", {50, 40, 45}, {false, true, false}},
        // Average 96.7%: 90% is 6.7 points below.
        MarkCase{"LessThanTenPointsBelow", {50, 50, 45}, {false, false, false}},
        MarkCase{"AllAlike", {40, 40, 40}, {false, false, false}},
        MarkCase{"OneHeadAloneIsNeverBelowItself", {0}, {false}},
        MarkCase{"SeveralHeadsBelow",
                 {50, 50, 50, 50, 20, 30},
                 {false, false, false, false, true, true}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

TEST(Yield, LoadAndNoDataStayOutOfTheRecentWindow) {
    YieldCounter y;
    addMany(y, 0, 0, HeadVerdict::Pass, 50);
    addMany(y, 0, 0, HeadVerdict::Load, 60);
    addMany(y, 0, 0, HeadVerdict::NoData, 60);
    // With 120 LOAD and NODATA records after the 50 passes, a recent rate of 1.0 shows the window
    // skips those verdicts.
    EXPECT_DOUBLE_EQ(*y.table(0).find(0, 0)->recentRate, 1.0);
}

}  // namespace
}  // namespace veltra
