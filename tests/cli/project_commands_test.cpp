// veltractl save-project, load-project and save-legacy against the simulated
// tester: the layout the window would have, the exit statuses, and nothing
// written to a tester whose file is refused.

#include "cli/project_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "files/ini_file.h"
#include "sim/simulated_bus.h"
#include "tests/support/wire_log.h"

namespace veltra::cli {
namespace {

struct Rig {
    explicit Rig(sim::TesterImage image)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Manual);
        bus.addTester(tester);
    }
    int run(std::vector<std::string> argv) {
        out.str("");
        err.str("");
        return executeCommand(prepareCommand(parseCommandLine(argv)), channel, bus, out, err);
    }
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    testing::WireLog log;
    testing::RecordingPacer pacer{log};
    CUSBChannel channel{bus, pacer};
    std::ostringstream out;
    std::ostringstream err;
};

class ProjectCommands : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("project_commands_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const char* name) const { return (folder_ / name).string(); }
    std::filesystem::path folder_;
};

TEST_F(ProjectCommands, SavesTheLayoutTheWindowWouldHave) {
    Rig multi(sim::TesterImage::multiBoard(3, 2));
    ASSERT_EQ(multi.run({"save-project", path("m.ini")}), kExitOk) << multi.err.str();
    const files::IniFile m = files::IniFile::load(path("m.ini")).file;
    EXPECT_EQ(m.get("GLOBALPARAMETER", "GUIROW"), "3");
    EXPECT_EQ(m.get("GLOBALPARAMETER", "GUICOL"), "2");
    EXPECT_TRUE(m.contains("EXPANDBOARD_05_PARA", "MASK"));
    EXPECT_FALSE(m.contains("EXPANDBOARD_06_PARA", "MASK"));

    Rig single(sim::TesterImage::singleBoard());
    ASSERT_EQ(single.run({"save-project", path("s.ini")}), kExitOk);
    const files::IniFile s = files::IniFile::load(path("s.ini")).file;
    EXPECT_EQ(s.get("GLOBALPARAMETER", "GUIROW"), "1");
    EXPECT_EQ(s.get("GLOBALPARAMETER", "GUICOL"), "1");
    EXPECT_TRUE(s.contains("BRIDGEBOARD_PARA", "REFERENCE"));
}

TEST_F(ProjectCommands, LoadWritesTheSetUpAndRestartsTheTester) {
    Rig rig(sim::TesterImage::multiBoard(2, 2));
    ASSERT_EQ(rig.run({"save-project", path("p.ini")}), kExitOk);
    const sim::TesterStore saved = rig.tester->store();
    const std::uint8_t changed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    rig.channel.WriteMemory(256 * 3 + 256, changed, 8);
    ASSERT_NE(rig.tester->store(), saved);
    ASSERT_EQ(rig.run({"load-project", path("p.ini")}), kExitOk) << rig.err.str();
    EXPECT_EQ(rig.tester->store(), saved);
    EXPECT_EQ(rig.tester->restartCommands(), 1u);
}

TEST_F(ProjectCommands, RefusedFilesAreStatusTwoAndWriteNothing) {
    Rig single(sim::TesterImage::singleBoard());
    ASSERT_EQ(single.run({"save-project", path("s.ini")}), kExitOk);

    Rig multi(sim::TesterImage::multiBoard(2, 2));
    const sim::TesterStore before = multi.tester->store();
    EXPECT_EQ(multi.run({"load-project", path("s.ini")}), kExitUsage);
    EXPECT_NE(multi.err.str().find("is not for this tester"), std::string::npos);
    EXPECT_EQ(multi.run({"load-project", path("none.ini")}), kExitUsage);
    EXPECT_NE(multi.err.str().find("cannot be read: No such file or directory"), std::string::npos);
    EXPECT_EQ(multi.tester->store(), before);
    EXPECT_EQ(multi.tester->restartCommands(), 0u);
}

TEST_F(ProjectCommands, AFileThatCannotBeWrittenIsNamed) {
    Rig rig(sim::TesterImage::singleBoard());
    const std::string file = path("missing-folder/p.ini");
    EXPECT_EQ(rig.run({"save-project", file}), kExitFileNotWritten);
    EXPECT_EQ(rig.err.str(),
              "veltractl: " + file + " could not be written: No such file or directory\n");
    EXPECT_EQ(rig.run({"save-legacy", file}), kExitFileNotWritten);
}

TEST_F(ProjectCommands, LegacyFileHoldsEveryBoardOfTheLayout) {
    Rig rig(sim::TesterImage::multiBoard(2, 3));
    ASSERT_EQ(rig.run({"save-legacy", path("old.txt")}), kExitOk);
    const files::IniFile old = files::IniFile::load(path("old.txt")).file;
    EXPECT_EQ(old.get("GLOBAL", "ROW"), "2");
    EXPECT_EQ(old.get("GLOBAL", "COL"), "3");
    EXPECT_TRUE(old.contains("PAGE05_MASK", "CH31"));
    EXPECT_FALSE(old.contains("PAGE06_MASK", "CH31"));
}

}  // namespace
}  // namespace veltra::cli
