// The legacy text file on the simulated tester: its sections in order, the
// values from parameter memory, progress per board, and writing over a
// project file.

#include "files/legacy_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "files/ini_file.h"
#include "tests/sim/sim_rig.h"
#include "tests/support/counting_progress.h"

namespace veltra::files {
namespace {

using sim::testing::SimRig;

using testing::CountingProgress;

// Gives each test a fresh folder under the temp directory, with path_ as the legacy file's path
// inside it.
class LegacyFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("legacy_file_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        path_ = folder_ / "old.txt";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Section header lines, in file order.
    std::vector<std::string> sections() const {
        std::vector<std::string> out;
        std::istringstream in(text());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line.front() == '[') out.push_back(line);
        }
        return out;
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
};

TEST_F(LegacyFile, SixPagesOfSevenSectionsAfterGlobal) {
    SimRig rig(sim::TesterImage::multiBoard(2, 3));
    // Board 5 with settings of its own.
    ASSERT_TRUE(rig.channel.ReadBoardBlock(5));
    BoardBlock block = rig.channel.boardBlock();
    block.setType(1);
    block.setPercentage(15);
    block.setAllowedThresHigh(300);
    block.setAllowedThresLow(200);
    block.setViewDataRangeMax(9000);
    block.setViewDataRangeMin(100);
    rig.channel.setBoardBlock(block);
    rig.channel.WriteBoardBlock(5);
    std::array<std::uint8_t, 64> mask{};
    mask[31] = 2;
    rig.channel.WriteBoardArray(BoardArray::Mask, 5, mask);

    CountingProgress progress;
    // The arguments 1, 2, 3 come out as FPCTEST=1, ROW=2 and COL=3 in the GLOBAL section. The 2 x
    // 3 grid gives six boards, so the progress range is 6 and it advances one step per board.
    const ProjectResult result = SaveLegacyFile(rig.channel, 1, 2, 3, path_, progress);
    ASSERT_TRUE(result.done()) << result.detail;
    EXPECT_EQ(progress.range, 6);
    EXPECT_EQ(progress.steps, 6);

    // The GLOBAL section comes first, then seven sections for each page, PAGE00 to PAGE05, in a
    // fixed order.
    std::vector<std::string> expected{"[GLOBAL]"};
    for (const char* page : {"PAGE00", "PAGE01", "PAGE02", "PAGE03", "PAGE04", "PAGE05"}) {
        for (const char* suffix : {"_OFFSET", "_REFDATA", "_THRESHOLDHIGH", "_THRESHOLDLOW",
                                   "_DATARANG", "_DATARANGE", "_MASK"}) {
            expected.push_back("[" + std::string(page) + suffix + "]");
        }
    }
    EXPECT_EQ(sections(), expected);
    const std::string t = text();
    // rfind with a start position of 0 only matches at the very beginning, so this checks that the
    // file starts with this text.
    EXPECT_EQ(t.rfind("[GLOBAL]\r\nFPCTEST=1\r\nCOL=3\r\nROW=2\r\n[PAGE00_OFFSET]\r\n", 0), 0u);
    EXPECT_NE(
        t.find("[PAGE05_OFFSET]\r\nPAGE05_OFFSETTYPE=1\r\nPAGE05_PERCENTAGE=15\r\n"
               "PAGE05_OFFSETUPPER=300\r\nPAGE05_OFFSETLOWER=200\r\n[PAGE05_REFDATA]\r\nCH00="),
        std::string::npos);
    EXPECT_NE(t.find("[PAGE05_DATARANG]\r\nMAX=9000\r\n[PAGE05_DATARANGE]\r\nMIN=100\r\n"),
              std::string::npos);

    const IniFile ini = IniFile::load(path_).file;
    // Board 3's memory starts at 256*3+256=1024. Its high thresholds are the 64 bytes from
    // 1024+64, decoded as 32 little-endian values, and CH17 must equal element 17.
    const ChannelValues high = decodeLe16Array(rig.tester->memory(256 * 3 + 320, 64));
    EXPECT_EQ(ini.get("PAGE03_THRESHOLDHIGH", "CH17"), std::to_string(high[17]));
    EXPECT_EQ(ini.get("PAGE05_MASK", "CH31"), "2");
    // The mask section holds CH00 to CH31, one key per channel, so there is no CH32.
    EXPECT_TRUE(ini.contains("PAGE05_MASK", "CH00"));
    EXPECT_FALSE(ini.contains("PAGE05_MASK", "CH32"));
}

TEST_F(LegacyFile, WritingOverAProjectFileKeepsItsSections) {
    {
        std::ofstream(path_, std::ios::binary)
            << "[GLOBALPARAMETER]\r\nDEVICETYPE=VELTRACONDUCT\r\n[BRIDGEBOARD_PARA]\r\nMASK=0,"
               "0\r\n";
    }
    SimRig rig(sim::TesterImage::singleBoard());
    CountingProgress progress;
    // A 1 x 1 grid over an existing project file keeps its two sections in front and appends
    // GLOBAL and one page's seven sections, ten sections in all.
    ASSERT_TRUE(SaveLegacyFile(rig.channel, 0, 1, 1, path_, progress).done());
    const std::string t = text();
    EXPECT_EQ(t.rfind("[GLOBALPARAMETER]\r\nDEVICETYPE=VELTRACONDUCT\r\n[BRIDGEBOARD_PARA]\r\n"
                      "MASK=0,0\r\n[GLOBAL]\r\n",
                      0),
              0u);
    EXPECT_EQ(sections().size(), 2u + 1u + 7u);
}

TEST_F(LegacyFile, AnEmptyGridHoldsOnlyGlobal) {
    SimRig rig(sim::TesterImage::multiBoard(2, 2));
    CountingProgress progress;
    // Zero rows give zero boards, so the file holds only GLOBAL and progress is never given a
    // range.
    ASSERT_TRUE(SaveLegacyFile(rig.channel, 0, 0, 4, path_, progress).done());
    EXPECT_EQ(text(), "[GLOBAL]\r\nFPCTEST=0\r\nCOL=4\r\nROW=0\r\n");
    EXPECT_EQ(progress.range, 0);
}

TEST_F(LegacyFile, ASilentTesterLeavesNoFile) {
    SimRig rig(sim::TesterImage::multiBoard(2, 2));
    rig.tester->setReplyDropProbability(1.0);
    CountingProgress progress;
    // Every reply is dropped. The save stops with NoAnswer, naming board 0's settings block as the
    // first read that went unanswered, and no file is created, so the file is written only after
    // all reads have succeeded.
    const ProjectResult result = SaveLegacyFile(rig.channel, 0, 2, 2, path_, progress);
    EXPECT_EQ(result.status, ProjectResult::Status::NoAnswer);
    EXPECT_EQ(result.detail, "board 0 settings block");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace veltra::files
