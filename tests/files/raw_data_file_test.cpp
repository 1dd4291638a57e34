// The raw-data file: its exact text, the round trip through the readings
// list (rows come back in reverse order), and the lines that are not rows.

#include "files/raw_data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace veltra::files {
namespace {

// Tests the formatting, parsing, saving and loading of raw-data files whose rows have 34
// comma-separated fields: the row label, a checked flag as 1 or 0, and 32 channel values. ramp and
// line build matching values and expected text. The fixture gives each test its own temporary
// folder, and the last test checks the default folder derived from XDG_DATA_HOME.
ChannelValues ramp(std::uint16_t base) {
    ChannelValues v{};
    for (std::size_t ch = 0; ch < v.size(); ++ch) v[ch] = static_cast<std::uint16_t>(base + ch);
    return v;
}

// This builds the expected text of one row: the head, then base to base + 31, each after a comma.
// These match the values ramp(base) gives.
std::string line(const std::string& head, std::uint16_t base) {
    std::string text = head;
    for (std::size_t ch = 0; ch < 32; ++ch) {
        text += ',' + std::to_string(base + ch);
    }
    return text;
}

class RawDataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/rawdata_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string read(const std::filesystem::path& file) {
        // Binary mode keeps each carriage return exactly as saved.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir;
};

TEST(RawDataText, LinesOfThirtyFourFieldsCrLfNoneAfterTheLast) {
    const std::string text = formatRawData({{true, ramp(1000)}, {false, ramp(65500)}});
    // Row 0 is checked and row 1 is not, which gives the heads 0,1 and 1,0. The largest value,
    // 65500 + 31, still fits in 16 bits.
    EXPECT_EQ(text, line("0,1", 1000) + "\r\n" + line("1,0", 65500));
    EXPECT_EQ(formatRawData({}), "");
}

TEST(RawDataText, NameOfAHeadsFile) {
    EXPECT_EQ(rawDataFileName(0, 0), "rawdata_0_0.csv");
    EXPECT_EQ(rawDataFileName(1, 2), "rawdata_1_2.csv");
}

TEST(RawDataText, LinesThatAreNotRowsAreSkippedAndCounted) {
    const std::string longLine = line("0,1", 1000) + std::string(200, ' ');
    ASSERT_GT(longLine.size(), kRawDataMaxLine);
    // The over-long line is refused for its length alone, since its fields would otherwise parse
    // as a row.
    const std::string text = "\r\n" + line("5,1", 10) + "\r\nno commas here\r\n" + "1,2,3\r\n" +
                             longLine + "\n" + line("6,0", 20) + ",99" + "\r\n";
    const ParsedRawData parsed = parseRawData(text);
    EXPECT_EQ(parsed.skipped, 3);
    ASSERT_EQ(parsed.lines.size(), 2u);
    EXPECT_EQ(parsed.lines[0], (RawDataLine{5, true, ramp(10)}));
    EXPECT_EQ(parsed.lines[1], (RawDataLine{6, false, ramp(20)}));  // fields past 34 unused
}

TEST(RawDataText, FieldsReadAsLeadingIntegersCutTo16Bits) {
    std::string text = "70000,2x";
    // The label 70000 becomes 70000 - 65536 = 4464 and "2x" reads as 2, which counts as checked.
    // Among the values, "abc" reads as 0, "-1" wraps to 65535, and " 7" skips its space to give 7.
    for (int ch = 0; ch < 32; ++ch) text += ch == 0 ? ",abc" : ch == 1 ? ",-1" : ", 7";
    const ParsedRawData parsed = parseRawData(text);
    ASSERT_EQ(parsed.lines.size(), 1u);
    EXPECT_EQ(parsed.lines[0].label, 70000 % 65536);
    EXPECT_TRUE(parsed.lines[0].checked);
    EXPECT_EQ(parsed.lines[0].values[0], 0);
    EXPECT_EQ(parsed.lines[0].values[1], 65535);
    EXPECT_EQ(parsed.lines[0].values[2], 7);
}

TEST_F(RawDataFileTest, SaveCreatesTheFolderAndLoadReadsItBack) {
    // Neither dir/rawdata nor the file exists yet, so the save must create the folder.
    const auto file = dir / "rawdata" / rawDataFileName(0, 0);
    const std::vector<RawDataRow> rows = {
        {true, ramp(1002)}, {false, ramp(40000)}, {true, ramp(65500)}};
    ASSERT_TRUE(saveRawData(file, rows).ok);
    EXPECT_EQ(read(file), formatRawData(rows));

    const LoadResult loaded = loadRawData(file);
    ASSERT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.data.skipped, 0);
    ASSERT_EQ(loaded.data.lines.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Labels are the row positions 0, 1 and 2, in the order the rows were saved.
        EXPECT_EQ(loaded.data.lines[i].label, i);
        EXPECT_EQ(loaded.data.lines[i].checked, rows[i].checked);
        EXPECT_EQ(loaded.data.lines[i].values, rows[i].values);  // above 32767 unchanged
    }
}

TEST_F(RawDataFileTest, EmptyListGivesAnEmptyFileThatLoadsNothing) {
    const auto file = dir / "rawdata" / rawDataFileName(1, 2);
    ASSERT_TRUE(saveRawData(file, {{true, ramp(1)}}).ok);
    ASSERT_TRUE(saveRawData(file, {}).ok);  // truncates
    // An empty file still opens and yields no rows and no skipped lines.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    const LoadResult loaded = loadRawData(file);
    EXPECT_TRUE(loaded.opened);
    EXPECT_TRUE(loaded.data.lines.empty());
    EXPECT_EQ(loaded.data.skipped, 0);
}

TEST_F(RawDataFileTest, MissingFileIsNotOpened) {
    EXPECT_FALSE(loadRawData(dir / "rawdata" / "rawdata_0_0.csv").opened);
    EXPECT_FALSE(loadRawData(dir).opened);  // a folder is no file
}

TEST_F(RawDataFileTest, SaveThatCannotWriteSaysWhy) {
    // A file where the folder should be.
    std::ofstream(dir / "rawdata") << "x";
    // The folder cannot be created while a file holds its name, so the result must carry a
    // message.
    const SaveResult blocked = saveRawData(dir / "rawdata" / "rawdata_0_0.csv", {});
    EXPECT_FALSE(blocked.ok);
    EXPECT_FALSE(blocked.error.empty());

    if (geteuid() != 0) {  // root writes anywhere
        const auto locked = dir / "locked";
        std::filesystem::create_directory(locked);
        // Mode 0500 removes write permission, so the error must mention Permission or permission.
        // Setting 0700 afterwards lets TearDown delete the folder.
        chmod(locked.c_str(), 0500);
        const SaveResult denied = saveRawData(locked / "rawdata_0_0.csv", {});
        EXPECT_FALSE(denied.ok);
        EXPECT_NE(denied.error.find("ermission"), std::string::npos) << denied.error;
        chmod(locked.c_str(), 0700);
    }
}

TEST(RawDataFolder, UserDataFolder) {
    // The variable is kept and put back afterwards, because setenv changes it for the whole
    // process and for later tests.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    // An absolute XDG_DATA_HOME gets veltraconduct/rawdata appended.
    EXPECT_EQ(defaultRawDataFolder(), std::filesystem::path("/srv/data/veltraconduct/rawdata"));
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(defaultRawDataFolder().filename(), "rawdata");
    // The fallback must not start with the rejected relative value; where it does point is left
    // open here.
    EXPECT_NE(defaultRawDataFolder().string().rfind("relative", 0), 0u);
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace veltra::files
