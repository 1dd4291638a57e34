/*
 * Checks the release-history table served by releaseHistory() and its column list kReleaseColumns.
 * The tests check the row count and numbering, the format and order of the dates and app versions,
 * a set of rows compared field by field, and each column's header and width. Rows are looked up by
 * their app version, the third field.
 */
#include "tools/about/release_history.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace veltra::about {
namespace {

// Searches the rows in order and returns the first one whose third field equals the version, or
// nullptr if none does; the pointer points into the span that releaseHistory() returns.
const ReleaseRow* rowWithAppVersion(std::string_view version) {
    for (const ReleaseRow& row : releaseHistory()) {
        if (row[2] == version) return &row;
    }
    return nullptr;
}

TEST(ReleaseHistory, ThirtyFiveRowsNumberedOneTo34WithElevenTwice) {
    const std::span<const ReleaseRow> rows = releaseHistory();
    ASSERT_EQ(rows.size(), 35u);
    std::vector<std::string> numbers;
    for (const ReleaseRow& row : rows) numbers.emplace_back(row[0]);
    std::vector<std::string> expected;
    // Builds "1".."34" and pushes a second "11" right after the first, so the expected list has 35
    // entries, matching the size asserted above.
    for (int n = 1; n <= 34; ++n) {
        expected.push_back(std::to_string(n));
        if (n == 11) expected.push_back("11");
    }
    EXPECT_EQ(numbers, expected);
}

TEST(ReleaseHistory, DatesAndVersionsAreWrittenAlike) {
    const std::regex date(R"(\d{4}\.\d{2}\.\d{2})");
    const std::regex version(R"(V1\.0\.0\.\d+)");
    std::string previous;
    for (const ReleaseRow& row : releaseHistory()) {
        const std::string d(row[1]);
        EXPECT_TRUE(std::regex_match(d, date)) << d;
        // A yyyy.mm.dd string with fixed widths sorts as text in date order, so a plain string
        // comparison works here. The empty starting value is below any date, and the strict "less
        // than" means no two rows may share a date.
        EXPECT_LT(previous, d) << "oldest first, one release a day at most";
        previous = d;
        // Row "1" is exempt because its app version is "NA", as the row check below shows.
        if (row[0] != "1") {
            EXPECT_TRUE(std::regex_match(std::string(row[2]), version)) << row[2];
        }
    }
}

TEST(ReleaseHistory, TheTellingRowsAsGiven) {
    const std::span<const ReleaseRow> rows = releaseHistory();
    EXPECT_EQ(rows.front(),
              (ReleaseRow{"1", "2013.02.12", "NA", "NA", "V0.0.0.6", "Initial release version",
                          "V0.0.0.1", "Initial release version"}));
    const std::vector<ReleaseRow> telling{
        {"4", "2013.02.16", "V1.0.0.3", "Add Save and Load menu", "V0.0.0.7", "", "V0.0.0.1", ""},
        {"5", "2013.03.15", "V1.0.0.4", "Add camera dialog", "V0.0.0.7", "", "V0.0.0.1", ""},
        {"11", "2013.11.04", "V1.0.0.10", "Add Pearson's Correlation parameter", "V0.0.1.3", "",
         "V0.0.0.1", ""},
        {"27", "2016.01.18", "V1.0.0.27", "Add user define channel order", "V0.0.1.5 above",
         "recommend V0.0.2.0", "V0.0.0.1", ""},
        {"34", "2021.12.07", "V1.0.0.34", "针对干扰严重情况的安全模式.", "V0.0.1.5 above",
         "recommend V0.0.2.0", "V0.0.0.1",
         "此模式为读取数据时才通电，可以避免严重干扰情况，但会严重降低读取速度！"},
    };
    // Each expected row is found by its app version, so the test does not depend on the row's
    // position; ASSERT stops the iteration before a null pointer would be dereferenced.
    for (const ReleaseRow& row : telling) {
        const ReleaseRow* found = rowWithAppVersion(row[2]);
        ASSERT_NE(found, nullptr) << row[2];
        EXPECT_EQ(*found, row) << row[2];
    }
    EXPECT_EQ(rows.back(), telling.back()) << "the newest release is the last inserted";
}

TEST(ReleaseHistory, ColumnsAndWidths) {
    // The headers are compared exactly as given, including "Data" and the three "Description"
    // columns.
    const std::vector<std::pair<std::string_view, int>> expected{
        {"Num", 60},     {"Data", 100},        {"App Ver", 100},        {"Description", 200},
        {"FW Ver", 100}, {"Description", 200}, {"BootLoader Ver", 120}, {"Description", 200}};
    ASSERT_EQ(kReleaseColumns.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(kReleaseColumns[i].header, expected[i].first);
        EXPECT_EQ(kReleaseColumns[i].width, expected[i].second);
    }
}

}  // namespace
}  // namespace veltra::about
