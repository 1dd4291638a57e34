// A project load cut short by an unplug or a tester falling silent: it stops
// at once, reports failure, and names exactly what reached the tester, so the
// operator can load the file again. What it names is what the tester holds.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "device/protocol.h"
#include "files/ini_file.h"
#include "files/profile_values.h"
#include "files/project_file.h"
#include "tests/sim/sim_rig.h"
#include "tests/support/at_command.h"

namespace veltra::files {
namespace {

using sim::testing::SimRig;
using Status = ProjectResult::Status;

// Tests that a project load cut off part-way, by unplugging the simulated tester or by making it
// drop every reply, stops with NotSent or NoAnswer, names the command it stopped at, and reports
// exactly the sections and keys the tester now holds. For each case, savedThenChanged saves the
// tester's set-up to a per-test file and then overwrites its arrays and registers with other
// values. loadWith then runs LoadProjectFile with an AtCommand observer that fires the cut on a
// chosen command. After that, expectTesterAsReported compares every board's arrays with the file.
// The last two tests check the English and Chinese texts built from a result's section lists.
constexpr std::uint8_t kWriteRegister = 0x20;
constexpr std::uint8_t kReadMemory = 0x23;
constexpr std::uint8_t kWriteMemory = 0x22;

// These two tables run in parallel: index a names the same array as an ini key and as a
// BoardArray. holdsFileValues and expectTesterAsReported use one index for both, so the two orders
// must match.
constexpr const char* kArrayKeys[] = {"REFERENCE", "THRESHOLD_HIGH", "THRESHOLD_LOW", "MASK"};
constexpr BoardArray kArrays[] = {BoardArray::Reference, BoardArray::ThresholdHigh,
                                  BoardArray::ThresholdLow, BoardArray::Mask};

class ProjectLoadCut : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name give each test its own folder, so tests never share a file.
        // Removing the folder first clears anything a crashed run left behind.
        folder_ = std::filesystem::temp_directory_path() /
                  ("project_load_cut_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        path_ = folder_ / "set-up.ini";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A tester connected as the window has it, its set-up saved to the file
    // and then changed everywhere, so a load shows in every array it reaches.
    std::unique_ptr<SimRig> savedThenChanged(sim::TesterImage image) {
        auto rig = std::make_unique<SimRig>(std::move(image));
        // Both are read before saving, so config() below and the save see the tester's current
        // set-up.
        EXPECT_TRUE(rig->channel.LoadConfig());
        EXPECT_TRUE(rig->channel.ReadMappingTable());
        const ConfigRecord config = rig->channel.config();
        // A zero row or column count is raised to 1, so a layout with no expansion rows or columns
        // still saves as 1 x 1.
        const int rows = std::max<int>(config.expandBoardRow(), 1);
        const int cols = std::max<int>(config.expandBoardCol(), 1);
        EXPECT_TRUE(SaveProjectFile(rig->channel, rows, cols, path_, progress_).done());
        // Only the first four bytes are 9 and the rest are 0. Boards 0 to 7 are overwritten
        // whatever the image's board count, and the register loop runs from kRegReference to
        // kRegMask, so anything the load never reaches keeps the changed values.
        const std::uint8_t other[64] = {9, 9, 9, 9};
        for (int n = 0; n < 8; ++n) {
            for (BoardArray a : kArrays) rig->channel.WriteBoardArray(a, n, other);
        }
        for (std::uint8_t reg = kRegReference; reg <= kRegMask; ++reg) {
            rig->channel.WriteRegister(reg, RegisterBytes{9, 9, 9, 9});
        }
        return rig;
    }

    ProjectResult loadWith(SimRig& rig, testing::AtCommand& at) {
        // The observer is set only around the load, so the cut counts the load's own commands and
        // later reads of the tester go unobserved. If acted() were false, the cut never fired and
        // the case would be testing a complete load.
        rig.channel.setObserver(&at);
        ChannelState state;
        ProjectResult result = LoadProjectFile(rig.channel, state, path_, progress_);
        rig.channel.setObserver(nullptr);
        EXPECT_TRUE(at.acted());
        return result;
    }

    // Whether the tester holds the file's values of one board array.
    bool holdsFileValues(const SimRig& rig, int n, std::size_t a) const {
        // The file is read again on each call. The section name pads the board number to two
        // digits, so n = 3 gives EXPANDBOARD_03_PARA.
        const IniFile ini = IniFile::load(path_).file;
        char section[32];
        std::snprintf(section, sizeof section, "EXPANDBOARD_%02d_PARA", n);
        const std::vector<std::int32_t> file = readList(ini.get(section, kArrayKeys[a]));
        const auto n8 = static_cast<std::uint8_t>(n);
        const std::vector<std::uint8_t> held =
            rig.tester->memory(boardArrayAddress(kArrays[a], n8), boardArrayLength(kArrays[a]));
        for (std::size_t ch = 0; ch < kChannels; ++ch) {
            // MASK holds one byte per channel, and the other arrays hold two bytes, low byte
            // first. For example, bytes 0xE8 and 0x03 give 0xE8 | 0x03 << 8 = 1000.
            const int value =
                kArrays[a] == BoardArray::Mask ? held[ch] : held[2 * ch] | held[2 * ch + 1] << 8;
            // One differing channel is enough to count the whole array as not loaded.
            if (value != file[ch]) return false;
        }
        return true;
    }

    // The arrays the result names as written are the file's, all others not.
    void expectTesterAsReported(const SimRig& rig, const ProjectResult& r, int boards) const {
        for (int n = 0; n < boards; ++n) {
            char section[32];
            std::snprintf(section, sizeof section, "EXPANDBOARD_%02d_PARA", n);
            // A section listed in sectionsWritten covers all four arrays. The single partSection
            // covers only the keys listed in partKeys.
            const bool whole = std::count(r.sectionsWritten.begin(), r.sectionsWritten.end(),
                                          std::string(section)) > 0;
            for (std::size_t a = 0; a < 4; ++a) {
                const bool named = whole || (r.partSection == section &&
                                             std::count(r.partKeys.begin(), r.partKeys.end(),
                                                        std::string(kArrayKeys[a])) > 0);
                // The check runs both ways. An array the result names must hold the file's values,
                // and one it does not name must still hold the changed ones, so both
                // over-reporting and under-reporting fail.
                EXPECT_EQ(holdsFileValues(rig, n, a), named) << section << " " << kArrayKeys[a];
            }
        }
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
    NoWorkProgress progress_;
};

struct MultiCut {
    const char* name;
    bool unplug;  // else the tester falls silent
    // This is the command code whose occurrences are counted to place the cut.
    std::uint8_t code;
    // This is the occurrence of that code, counting from 1, that the cut lands on. Each board
    // sends 9 memory writes (4 mapping, 4 arrays, 1 block). So write 15 is board 1's second array
    // write, THRESHOLD_HIGH, and write 36 = 4 x 9 is board 3's block write.
    int count;
    Status status;
    const char* detail;
    // This is the expected LoadWrittenText of the result.
    const char* written;
};

// A 2 x 2 load sends per board 4 mapping reads and writes, a block read, 4
// array writes and a block write (full lists need no read).
const MultiCut kMultiCuts[] = {
    {"unplugged at board 1's THRESHOLD_HIGH", true, kWriteMemory, 15, Status::NotSent,
     "board 1 THRESHOLD_HIGH",
     "GLOBALPARAMETER, PARAMETER, EXPANDBOARD, EXPANDBOARD_00_PARA and EXPANDBOARD_01_PARA in "
     "part (COL, ROW, ADDRESS, CHANNEL, REFERENCE)"},
    // The last write of all: once reported as a complete load.
    {"unplugged at the last board block", true, kWriteMemory, 36, Status::NotSent,
     "board 3 settings block",
     "GLOBALPARAMETER, PARAMETER, EXPANDBOARD, EXPANDBOARD_00_PARA to EXPANDBOARD_02_PARA and "
     "EXPANDBOARD_03_PARA in part (COL, ROW, ADDRESS, CHANNEL, REFERENCE, THRESHOLD_HIGH, "
     "THRESHOLD_LOW, MASK)"},
    {"silent at board 2's mapping read", false, kReadMemory, 11, Status::NoAnswer,
     "board 2 mapping table",
     "GLOBALPARAMETER, PARAMETER, EXPANDBOARD, EXPANDBOARD_00_PARA and EXPANDBOARD_01_PARA"},
    {"silent at board 0's block read", false, kReadMemory, 5, Status::NoAnswer,
     "board 0 settings block",
     "GLOBALPARAMETER, PARAMETER, EXPANDBOARD and EXPANDBOARD_00_PARA in part (COL, ROW, "
     "ADDRESS, CHANNEL)"},
};

TEST_F(ProjectLoadCut, MultiBoardLoadNamesWhatReachedTheTester) {
    for (const MultiCut& cut : kMultiCuts) {
        SCOPED_TRACE(cut.name);
        // Each case needs a fresh rig, because the previous one was unplugged or left silent.
        auto rig = savedThenChanged(sim::TesterImage::multiBoard(2, 2));
        SimRig& r = *rig;
        // The action runs when the count-th command with cut.code is seen. r and cut are captured
        // by reference and both outlive the load.
        testing::AtCommand at(cut.code, cut.count, [&r, &cut] {
            if (cut.unplug) {
                r.bus.unplug(r.index);
            } else {
                r.tester->setReplyDropProbability(1.0);
            }
        });
        const ProjectResult result = loadWith(r, at);
        EXPECT_EQ(result.status, cut.status);
        EXPECT_EQ(result.detail, cut.detail);
        EXPECT_EQ(LoadWrittenText(result), cut.written);
        // A 2 x 2 image has four boards to compare.
        expectTesterAsReported(r, result, 4);
    }
}

TEST_F(ProjectLoadCut, SingleBoardLoadNamesWhatReachedTheTester) {
    struct Cut {
        int count;  // of the register writes: 249, 249, 250, 251, 252, 253, 249
        const char* detail;
        const char* written;
    };
    // Register 249 is written twice at the start and once after the arrays, so counts 1 and 7 both
    // stop at it but with different amounts written. Counts 3 and 5 stop at registers 250 and 252.
    const Cut cuts[] = {
        {1, "settings, register 249", "nothing"},
        {3, "register 250", "GLOBALPARAMETER, PARAMETER and EXPANDBOARD"},
        {5, "register 252",
         "GLOBALPARAMETER, PARAMETER, EXPANDBOARD and BRIDGEBOARD_PARA in part (REFERENCE, "
         "THRESHOLD_HIGH)"},
        {7, "settings, register 249",
         "GLOBALPARAMETER, PARAMETER, EXPANDBOARD and BRIDGEBOARD_PARA in part (REFERENCE, "
         "THRESHOLD_HIGH, THRESHOLD_LOW, MASK)"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.count);
        auto rig = savedThenChanged(sim::TesterImage::singleBoard());
        SimRig& r = *rig;
        testing::AtCommand at(kWriteRegister, cut.count, [&r] { r.bus.unplug(r.index); });
        const ProjectResult result = loadWith(r, at);
        // An unplug gives NotSent at every count in this table.
        EXPECT_EQ(result.status, Status::NotSent);
        EXPECT_EQ(result.detail, cut.detail);
        EXPECT_EQ(LoadWrittenText(result), cut.written);
    }
}

TEST_F(ProjectLoadCut, TheRestartThatDidNotGoOutIsReported) {
    auto rig = savedThenChanged(sim::TesterImage::singleBoard());
    ChannelState state;
    // The load itself completes. The restart is sent by FinishProjectLoad, which must return false
    // when the tester is gone.
    ASSERT_TRUE(LoadProjectFile(rig->channel, state, path_, progress_).done());
    rig->bus.unplug(rig->index);
    EXPECT_FALSE(FinishProjectLoad(rig->channel));
}

TEST_F(ProjectLoadCut, WrittenTextInChinese) {
    ProjectResult r;
    // A default result, with nothing written, gives 无, the Chinese counterpart of nothing.
    EXPECT_EQ(LoadWrittenText(r, Language::Chinese), "无");
    r.sectionsWritten = {"GLOBALPARAMETER",     "PARAMETER",           "EXPANDBOARD",
                         "EXPANDBOARD_00_PARA", "EXPANDBOARD_01_PARA", "EXPANDBOARD_02_PARA"};
    r.partSection = "EXPANDBOARD_03_PARA";
    r.partKeys = {"COL", "ROW"};
    // The Chinese text joins items with 、 and 和 without spaces, writes the board run 00 to 02 with
    // 至, and puts the partial keys in full-width parentheses.
    EXPECT_EQ(LoadWrittenText(r, Language::Chinese),
              "GLOBALPARAMETER、PARAMETER、EXPANDBOARD、EXPANDBOARD_00_PARA 至 "
              "EXPANDBOARD_02_PARA和EXPANDBOARD_03_PARA 的一部分（COL, ROW）");
}

// Only boards that follow one another make a run; a gap breaks it.
TEST_F(ProjectLoadCut, MissingSectionsTextJoinsRunsOfBoards) {
    const struct {
        std::vector<std::string> missing;
        const char* english;
    } cases[] = {
        {{}, ""},
        {{"PARAMETER"}, "PARAMETER"},
        {{"PARAMETER", "EXPANDBOARD", "BRIDGEBOARD_PARA"},
         "PARAMETER, EXPANDBOARD and BRIDGEBOARD_PARA"},
        {{"EXPANDBOARD_00_PARA", "EXPANDBOARD_01_PARA"},
         "EXPANDBOARD_00_PARA and EXPANDBOARD_01_PARA"},
        {{"EXPANDBOARD", "EXPANDBOARD_00_PARA", "EXPANDBOARD_01_PARA", "EXPANDBOARD_02_PARA",
          "EXPANDBOARD_05_PARA", "EXPANDBOARD_06_PARA", "EXPANDBOARD_07_PARA"},
         "EXPANDBOARD, EXPANDBOARD_00_PARA to EXPANDBOARD_02_PARA and EXPANDBOARD_05_PARA to "
         "EXPANDBOARD_07_PARA"},
        {{"EXPANDBOARD_03_PARA", "EXPANDBOARD_05_PARA", "EXPANDBOARD_06_PARA"},
         "EXPANDBOARD_03_PARA, EXPANDBOARD_05_PARA and EXPANDBOARD_06_PARA"},
    };
    // Each case uses a fresh result with only missingSections set. The default language gives the
    // English text.
    for (const auto& c : cases) {
        ProjectResult r;
        r.missingSections = c.missing;
        EXPECT_EQ(MissingSectionsText(r), c.english) << c.english;
    }
    ProjectResult r;
    r.missingSections = {"PARAMETER", "EXPANDBOARD_00_PARA", "EXPANDBOARD_01_PARA",
                         "EXPANDBOARD_02_PARA"};
    // Three boards in a row again make one run, joined with 至, and the last item is joined with 和.
    EXPECT_EQ(MissingSectionsText(r, Language::Chinese),
              "PARAMETER和EXPANDBOARD_00_PARA 至 EXPANDBOARD_02_PARA");
}

}  // namespace
}  // namespace veltra::files
