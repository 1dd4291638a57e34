// veltractl save-project, load-project and save-legacy against the simulated
// tester: the layout the window would have, the exit statuses, and nothing
// written to a tester whose file is refused.

#include "cli/project_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "files/ini_file.h"
#include "sim/simulated_bus.h"
#include "tests/cli/cli_rig.h"
#include "tests/support/at_command.h"

namespace veltra::cli {
namespace {

using Rig = testing::CliRig;

// Runs save-project, load-project and save-legacy through a CliRig around a simulated tester
// image, then checks the exit status, the exact error text and the tester's stored bytes. Each
// test gets its own folder under the temp directory, made fresh in SetUp and removed in TearDown.
// Files saved in one test therefore never reach another. Several tests attach an AtCommand
// observer to the rig's channel. It acts (unplugs the bus, silences the tester or raises the
// signal flag) when a counted command of a given code goes out, and it is detached once the run
// under test has returned.
class ProjectCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep concurrent runs of the binary, and
        // different tests, out of each other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("project_commands_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that ended before TearDown, so every test starts
        // from an empty folder.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Only joins the name onto the folder; the file need not exist, and the error tests depend on
    // that.
    std::string path(const char* name) const { return (folder_ / name).string(); }
    std::filesystem::path folder_;
};

TEST_F(ProjectCommands, SavesTheLayoutTheWindowWouldHave) {
    // A 3 × 2 layout has six expansion boards, numbered 00 to 05.
    Rig multi(sim::TesterImage::multiBoard(3, 2));
    ASSERT_EQ(multi.run({"save-project", path("m.ini")}), kExitOk) << multi.err.str();
    const files::IniFile m = files::IniFile::load(path("m.ini")).file;
    EXPECT_EQ(m.get("GLOBALPARAMETER", "GUIROW"), "3");
    EXPECT_EQ(m.get("GLOBALPARAMETER", "GUICOL"), "2");
    // Board 05 is the sixth and last board, so it has a MASK section; a 06 section would mean a
    // board outside the layout was saved.
    EXPECT_TRUE(m.contains("EXPANDBOARD_05_PARA", "MASK"));
    EXPECT_FALSE(m.contains("EXPANDBOARD_06_PARA", "MASK"));

    Rig single(sim::TesterImage::singleBoard());
    ASSERT_EQ(single.run({"save-project", path("s.ini")}), kExitOk);
    const files::IniFile s = files::IniFile::load(path("s.ini")).file;
    EXPECT_EQ(s.get("GLOBALPARAMETER", "GUIROW"), "1");
    EXPECT_EQ(s.get("GLOBALPARAMETER", "GUICOL"), "1");
    // A single-board tester saves its settings under BRIDGEBOARD_PARA instead of numbered
    // expansion-board sections.
    EXPECT_TRUE(s.contains("BRIDGEBOARD_PARA", "REFERENCE"));
}

TEST_F(ProjectCommands, LoadWritesTheSetUpAndRestartsTheTester) {
    Rig rig(sim::TesterImage::multiBoard(2, 2));
    ASSERT_EQ(rig.run({"save-project", path("p.ini")}), kExitOk);
    // The snapshot is taken after the save, so equality after the load shows that the file
    // restores exactly these bytes.
    const sim::TesterStore saved = rig.tester->store();
    const std::uint8_t changed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Board n's pages start at 256n + 256, so 256 × 3 + 256 = 1024 is the start of board 3's
    // pages, the last board of this 2 × 2 layout.
    rig.channel.WriteMemory(256 * 3 + 256, changed, 8);
    // Without this check a write that changed nothing would let the load look successful without
    // restoring anything.
    ASSERT_NE(rig.tester->store(), saved);
    ASSERT_EQ(rig.run({"load-project", path("p.ini")}), kExitOk) << rig.err.str();
    EXPECT_EQ(rig.tester->store(), saved);
    // The load ends with exactly one restart command.
    EXPECT_EQ(rig.tester->restartCommands(), 1u);
}

TEST_F(ProjectCommands, RefusedFilesAreStatusTwoAndWriteNothing) {
    Rig single(sim::TesterImage::singleBoard());
    ASSERT_EQ(single.run({"save-project", path("s.ini")}), kExitOk);

    Rig multi(sim::TesterImage::multiBoard(2, 2));
    const sim::TesterStore before = multi.tester->store();
    // A single-board file on a multi-board tester is refused with the usage status, as is a file
    // that does not exist.
    EXPECT_EQ(multi.run({"load-project", path("s.ini")}), kExitUsage);
    EXPECT_NE(multi.err.str().find("is not for this tester"), std::string::npos);
    EXPECT_EQ(multi.run({"load-project", path("none.ini")}), kExitUsage);
    EXPECT_NE(multi.err.str().find("cannot be read: No such file or directory"), std::string::npos);
    // Two refused loads leave the store byte for byte as it was and send no restart.
    EXPECT_EQ(multi.tester->store(), before);
    EXPECT_EQ(multi.tester->restartCommands(), 0u);
}

TEST_F(ProjectCommands, AFileThatCannotBeWrittenIsNamed) {
    Rig rig(sim::TesterImage::singleBoard());
    // The parent folder was never created, so opening the file fails with ENOENT; the message
    // carries the system's text for that error.
    const std::string file = path("missing-folder/p.ini");
    EXPECT_EQ(rig.run({"save-project", file}), kExitFileNotWritten);
    EXPECT_EQ(rig.err.str(),
              "veltractl: " + file + " could not be written: No such file or directory\n");
    // save-legacy reports an unwritable path with the same status as save-project.
    EXPECT_EQ(rig.run({"save-legacy", file}), kExitFileNotWritten);
}

TEST_F(ProjectCommands, LegacyFileHoldsEveryBoardOfTheLayout) {
    Rig rig(sim::TesterImage::multiBoard(2, 3));
    ASSERT_EQ(rig.run({"save-legacy", path("old.txt")}), kExitOk);
    const files::IniFile old = files::IniFile::load(path("old.txt")).file;
    // The legacy file keeps the layout under GLOBAL as ROW and COL, rather than GUIROW and GUICOL.
    EXPECT_EQ(old.get("GLOBAL", "ROW"), "2");
    EXPECT_EQ(old.get("GLOBAL", "COL"), "3");
    // A 2 × 3 layout has six boards, pages 00 to 05, so PAGE05 exists and PAGE06 does not.
    EXPECT_TRUE(old.contains("PAGE05_MASK", "CH31"));
    EXPECT_FALSE(old.contains("PAGE06_MASK", "CH31"));
}

// An unplug mid-way: status 3, and one line that says how far the load got so
// that the operator can load the file again; no restart.
TEST_F(ProjectCommands, ALoadCutShortSaysHowFarItGot) {
    Rig rig(sim::TesterImage::multiBoard(2, 2));
    ASSERT_EQ(rig.run({"save-project", path("p.ini")}), kExitOk);
    // Per board: 4 mapping blocks, 4 arrays, the block; board 1's THRESHOLD_HIGH.
    testing::AtCommand at(0x22, 15, [&rig] { rig.bus.unplug(0); });
    // Counting, with the existing per-board order: board 0 takes writes 1 to 9, board 1's mapping
    // blocks are 10 to 13, REFERENCE is 14, so the unplug comes at 15 on THRESHOLD_HIGH.
    rig.channel.setObserver(&at);
    // The message names board 1 "in part" with the sections that did arrive, and tells the
    // operator to load the file again.
    EXPECT_EQ(rig.run({"load-project", path("p.ini")}), kExitNoAnswer);
    rig.channel.setObserver(nullptr);
    EXPECT_EQ(rig.err.str(),
              "veltractl: load-project " + path("p.ini") +
                  " stopped at board 1 THRESHOLD_HIGH: the write did not reach the tester; "
                  "written to the tester: GLOBALPARAMETER, PARAMETER, EXPANDBOARD, "
                  "EXPANDBOARD_00_PARA and EXPANDBOARD_01_PARA in part (COL, ROW, ADDRESS, "
                  "CHANNEL, REFERENCE); not written: the rest of the file, and the tester was not "
                  "restarted; load the file again\n");
    // Nothing goes to standard output on a cut-short load; the whole account is on standard error.
    EXPECT_EQ(rig.out.str(), "");
    EXPECT_EQ(rig.tester->restartCommands(), 0u);
}

TEST_F(ProjectCommands, ASilentTesterMidWayIsNamedToo) {
    Rig rig(sim::TesterImage::singleBoard());
    ASSERT_EQ(rig.run({"save-project", path("s.ini")}), kExitOk);
    // The sixth register read (249, 254 connecting; 254, 249, 249 for the first
    // section): register 249 before the PARAMETER section.
    testing::AtCommand at(0x21, 6, [&rig] { rig.tester->setReplyDropProbability(1.0); });
    rig.channel.setObserver(&at);
    // A tester that stops answering gives the same status as an unplug, but the reason in the
    // message differs.
    EXPECT_EQ(rig.run({"load-project", path("s.ini")}), kExitNoAnswer);
    rig.channel.setObserver(nullptr);
    // Only the head of the message is pinned, up to "not written"; the rest is printed on failure.
    EXPECT_NE(rig.err.str().find("stopped at settings, register 249: the tester did not answer; "
                                 "written to the tester: GLOBALPARAMETER; not written"),
              std::string::npos)
        << rig.err.str();
}

// The restart is the load's last step: one that meets no tester is no success.
TEST_F(ProjectCommands, ARestartThatDidNotReachTheTesterIsStatusThree) {
    Rig rig(sim::TesterImage::singleBoard());
    ASSERT_EQ(rig.run({"save-project", path("s.ini")}), kExitOk);
    // The count of 1 means the first command of this code triggers the unplug.
    testing::AtCommand at(0xFD, 1, [&rig] { rig.bus.unplug(0); });
    rig.channel.setObserver(&at);
    EXPECT_EQ(rig.run({"load-project", path("s.ini")}), kExitNoAnswer);
    rig.channel.setObserver(nullptr);
    // acted() proves the observer fired, so the failing status comes from the step the unplug cut
    // and not from an earlier one.
    EXPECT_TRUE(at.acted());
    EXPECT_NE(rig.err.str().find("the restart did not reach the tester"), std::string::npos)
        << rig.err.str();
}

// Files that are no project file of this tester: refused before anything is
// written, or loaded as the stations load them and said so.
TEST_F(ProjectCommands, MalformedFilesAreRefusedOrNamed) {
    Rig rig(sim::TesterImage::singleBoard());
    const std::string pipe = path("pipe.ini");
    // A FIFO with no writer would block any reader that opened it, so the refusal has to come from
    // checking the file type.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const sim::TesterStore before = rig.tester->store();
    EXPECT_EQ(rig.run({"load-project", pipe}), kExitUsage);
    EXPECT_EQ(rig.err.str(), "veltractl: " + pipe +
                                 " cannot be read: not a regular file; nothing written to the "
                                 "tester\n");
    // save-project will not write over a non-regular file either.
    EXPECT_EQ(rig.run({"save-project", pipe}), kExitUsage);
    EXPECT_EQ(rig.tester->store(), before);

    // Only the device type: every setting loads as 0, and the operator is told.
    {
        // Written in binary mode, so the CRLF line ends reach the file unchanged.
        std::ofstream(path("bare.ini"), std::ios::binary)
            << "[GLOBALPARAMETER]\r\nDEVICETYPE=VELTRACONDUCT\r\n";
    }
    // Missing sections do not refuse the load; it succeeds and says which settings became 0.
    EXPECT_EQ(rig.run({"load-project", path("bare.ini")}), kExitOk);
    EXPECT_EQ(rig.err.str(), "veltractl: " + path("bare.ini") +
                                 " has no sections PARAMETER, EXPANDBOARD and BRIDGEBOARD_PARA: "
                                 "their settings were loaded as 0\n");
    // The first load restarted the tester, and the second load needs it running again.
    rig.bus.finishRestart(0);  // back from the load's restart
    {
        std::ofstream(path("bare.ini"), std::ios::binary)
            << "[GLOBALPARAMETER]\r\nDEVICETYPE=VELTRACONDUCT\r\n[PARAMETER]\r\n"
               "[EXPANDBOARD]\r\n";
    }
    EXPECT_EQ(rig.run({"load-project", path("bare.ini")}), kExitOk);
    // With one section missing, the message uses the singular; with several, it lists them joined
    // by "and".
    EXPECT_EQ(rig.err.str(),
              "veltractl: " + path("bare.ini") +
                  " has no section BRIDGEBOARD_PARA: its settings were loaded as 0\n");
}

// SIGTERM while a load writes its boards: it ends before the next board, each
// board whole, and names what reached the tester (128 + the signal).
TEST_F(ProjectCommands, ASignalEndsALoadBetweenBoards) {
    Rig rig(sim::TesterImage::multiBoard(2, 2));
    ASSERT_EQ(rig.run({"save-project", path("p.ini")}), kExitOk);
    // Passed to executeCommand as the pending-signal flag; the load checks it between boards.
    std::atomic<int> signal{0};
    // Board 1's first mapping write: board 1 goes on to its end.
    testing::AtCommand at(0x22, 10, [&signal] { signal.store(15); });
    // Board 0 takes writes 1 to 9, so the tenth write is board 1's first mapping write; board 1
    // still completes before the load stops.
    rig.channel.setObserver(&at);
    // Called directly rather than through rig.run so that the signal flag can be handed in.
    const int status =
        executeCommand(prepareCommand(parseCommandLine({"load-project", path("p.ini")})),
                       rig.channel, rig.bus, rig.out, rig.err, &signal);
    rig.channel.setObserver(nullptr);
    // 143 is 128 + 15, the shell convention for ending by signal 15.
    EXPECT_EQ(status, 143);
    // EXPANDBOARD_01_PARA appears without "in part": the signal never splits a board.
    EXPECT_EQ(rig.err.str(), "veltractl: load-project " + path("p.ini") +
                                 " stopped by signal 15 between boards; written to the tester: "
                                 "GLOBALPARAMETER, PARAMETER, EXPANDBOARD, EXPANDBOARD_00_PARA and "
                                 "EXPANDBOARD_01_PARA; not written: the rest of the file, and the "
                                 "tester was not restarted; load the file again\n");
    EXPECT_EQ(rig.tester->restartCommands(), 0u);
}

}  // namespace
}  // namespace veltra::cli
