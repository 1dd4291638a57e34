/*
 * Tests IniFile on text held in memory and on files on disk. Two tables drive the in-memory tests:
 * one gives a starting text and a list of set calls and compares the rendered text byte for byte,
 * and the other checks what get finds for a section and key. The on-disk fixture gives each test
 * its own folder under the temp directory, named after the process id and the test name. The disk
 * tests check load's existed and error fields and the error text that save returns, which is empty
 * on success.
 */
#include "files/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veltra::files {
namespace {

// One set call: the section, the key and the value to write.
struct Edit {
    const char* section;
    const char* key;
    const char* value;
};

// name is printed on failure, and after is the whole text expected once every edit in edits has
// been applied in order.
struct WriteCase {
    const char* name;
    const char* before;
    std::vector<Edit> edits;
    const char* after;
};

TEST(IniFile, WritesKeyByKeyAndKeepsEveryOtherLine) {
    // Each case pins down where a written line goes. An update rewrites only its own line, as
    // KEY=value in the writer's spelling. A new key goes after the section's last key and ahead of
    // its trailing blank and comment lines. A new section is appended with CRLF line ends, even in
    // a file that uses LF. Lines before the first header never count as part of a section.
    const WriteCase cases[] = {
        {"new file",
         "",
         {{"A", "K", "1"}, {"A", "L", "2"}, {"B", "K", "3"}},
         "[A]\r\nK=1\r\nL=2\r\n[B]\r\nK=3\r\n"},
        {"update in place, odd spacing of other lines kept",
         "; head\r\n[A]\r\n  K = old \r\nX  =  y\r\n",
         {{"A", "K", "new"}},
         "; head\r\n[A]\r\nK=new\r\nX  =  y\r\n"},
        {"case-insensitive section and key; the line takes the writer's spelling",
         "[Global]\r\nDeviceType=x\r\n",
         {{"GLOBAL", "DEVICETYPE", "y"}},
         "[Global]\r\nDEVICETYPE=y\r\n"},
        {"missing key after the section's last key, before its blank lines and comments",
         "[A]\r\nK=1\r\n\r\n; note\r\n[B]\r\nM=2\r\n",
         {{"A", "L", "3"}},
         "[A]\r\nK=1\r\nL=3\r\n\r\n; note\r\n[B]\r\nM=2\r\n"},
        {"key of an empty section right after its header",
         "[A]\r\n; c\r\n[B]\r\n",
         {{"A", "K", "1"}},
         "[A]\r\nK=1\r\n; c\r\n[B]\r\n"},
        {"missing section at the end; unknown sections and LF lines stay",
         "[OTHER]\nx=1\n",
         {{"A", "K", "1"}},
         "[OTHER]\nx=1\n[A]\r\nK=1\r\n"},
        {"last line without a line end gets one before new lines",
         "[A]\r\nK=1",
         {{"A", "L", "2"}, {"B", "M", "3"}},
         "[A]\r\nK=1\r\nL=2\r\n[B]\r\nM=3\r\n"},
        {"the first of duplicate keys and sections is written",
         "[A]\r\nK=1\r\nK=2\r\n[a]\r\nK=3\r\n",
         {{"A", "K", "9"}},
         "[A]\r\nK=9\r\nK=2\r\n[a]\r\nK=3\r\n"},
        {"keys before the first section are not in any section",
         "K=1\r\n",
         {{"A", "K", "2"}},
         "K=1\r\n[A]\r\nK=2\r\n"},
    };
    for (const WriteCase& c : cases) {
        IniFile ini(c.before);
        for (const Edit& e : c.edits) ini.set(e.section, e.key, e.value);
        EXPECT_EQ(ini.text(), c.after) << c.name;
        // An untouched file's text is its bytes.
        EXPECT_EQ(IniFile(c.before).text(), c.before) << c.name;
    }
}

// An empty expected value covers both a missing key and an empty value, because get returns the
// same thing for each.
struct ReadCase {
    const char* text;
    const char* section;
    const char* key;
    std::string value;
};

TEST(IniFile, ReadsTheFirstMatchWithoutRegardToCase) {
    // Cases worth noting: quotes are stripped only when they close ("half keeps its quote). With
    // two sections named A, only the first is searched, so L, which is only in the second, reads
    // empty. A commented line or a line with no '=' is no key. A lone CR ends a line. Only the
    // first '=' splits a line. An empty section name does not reach keys written before the first
    // header.
    const ReadCase cases[] = {
        {"[A]\r\nK=v\r\n", "a", "k", "v"},
        {"[ A ]\r\n  K  =  v w  \r\n", "A", "K", "v w"},
        {"[A]\r\nK=\"quoted\"\r\n", "A", "K", "quoted"},
        {"[A]\r\nK='q'\r\n", "A", "K", "q"},
        {"[A]\r\nK=\"half\r\n", "A", "K", "\"half"},
        {"[A]\r\nK=1\r\nK=2\r\n", "A", "K", "1"},
        {"[A]\r\nK=1\r\n[A]\r\nK=2\r\nL=3\r\n", "A", "L", ""},
        {"[A]\r\n;K=1\r\n", "A", "K", ""},
        {"[A]\r\nK=1\r\n", "A", "missing", ""},
        {"[A]\r\nK=1\r\n", "B", "K", ""},
        {"[A]\r\nK\r\n", "A", "K", ""},
        {"[A]\nK=a=b\n", "A", "K", "a=b"},
        {"[A]\rK=cr\r", "A", "K", "cr"},
        {"K=1\r\n", "", "K", ""},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(IniFile(c.text).get(c.section, c.key), c.value) << c.text;
    }
}

// The 509-character cap applies only to reading. set stores all 600 characters and text() still
// holds them, while get returns just the first 509.
TEST(IniFile, ReadsAtMost509CharactersOfAValue) {
    const std::string value(600, '7');
    IniFile ini;
    ini.set("A", "LONG", value);
    EXPECT_EQ(ini.get("A", "LONG"), value.substr(0, 509));
    // The file keeps what was written.
    EXPECT_NE(ini.text().find(value), std::string::npos);
}

// A value with a line break (a garbled device type) would write lines of its
// own into the file, a section header even: it is kept up to the break.
TEST(IniFile, AValueIsOneLine) {
    IniFile ini("[GLOBALPARAMETER]\r\nGUIROW=1\r\n");
    ini.set("GLOBALPARAMETER", "DEVICETYPE", "\x1b[31m\r\n[PARAMETER]\r\nTYPE=7");
    ini.set("GLOBALPARAMETER", "GUICOL", "2\nX=1");
    // Each value is cut at its first CR or LF and appended after GUIROW in the order it was set.
    // Control bytes before the break are kept as written, so the injected [PARAMETER] header never
    // becomes a line of its own.
    EXPECT_EQ(ini.text(), "[GLOBALPARAMETER]\r\nGUIROW=1\r\nDEVICETYPE=\x1b[31m\r\nGUICOL=2\r\n");
    EXPECT_FALSE(ini.contains("PARAMETER", "TYPE"));
}

// Gives each test a fresh, empty folder of its own under the temp directory and removes it
// afterwards.
class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("ini_file_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Owner permissions are restored first because a test may leave folder_ without write
        // permission, and remove_all could then fail to delete the entries inside it.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder_);
    }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lists the file names in folder_. The tests use it to show that a save leaves nothing beside
    // the target file.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
    std::filesystem::path folder_;
};

// A missing file is not an error. existed is false, error is empty, and the document is empty, so
// every get returns an empty string.
TEST_F(IniFileOnDisk, AMissingFileIsAnEmptyDocument) {
    const IniFile::Load loaded = IniFile::load(folder_ / "none.ini");
    EXPECT_FALSE(loaded.existed);
    EXPECT_TRUE(loaded.error.empty());
    EXPECT_EQ(loaded.file.text(), "");
    EXPECT_EQ(loaded.file.get("A", "K"), "");
}

// The file is given mode 0640 and a comment line. After a save, only K's line has changed, the
// mode is still 0640, and p.ini is the only entry in the folder.
TEST_F(IniFileOnDisk, SavesThroughARenameAndKeepsPermissions) {
    const auto path = folder_ / "p.ini";
    { std::ofstream(path, std::ios::binary) << "; mine\r\n[A]\r\nK=1\r\n"; }
    ::chmod(path.c_str(), 0640);
    IniFile::Load loaded = IniFile::load(path);
    ASSERT_TRUE(loaded.existed);
    loaded.file.set("A", "K", "2");
    EXPECT_EQ(loaded.file.save(path), "");
    EXPECT_EQ(contents(path), "; mine\r\n[A]\r\nK=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(entries(), std::vector<std::string>{"p.ini"});
}

TEST_F(IniFileOnDisk, AFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    // Skipped when running as root, because root can create files in a folder that lacks write
    // permission.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    const auto path = folder_ / "p.ini";
    { std::ofstream(path, std::ios::binary) << "[A]\r\nK=1\r\n"; }
    // With only read and exec permission on the folder, no new entry can be created in it. The
    // save fails with the system's text for the error, and the old contents stay.
    std::filesystem::permissions(
        folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    IniFile ini = IniFile::load(path).file;
    ini.set("A", "K", "2");
    const std::string error = ini.save(path);
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(contents(path), "[A]\r\nK=1\r\n");
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    EXPECT_EQ(entries(), std::vector<std::string>{"p.ini"});
}

TEST_F(IniFileOnDisk, ASaveIntoAPlaceThatIsNoFolderSaysWhy) {
    { std::ofstream(folder_ / "plain", std::ios::binary) << "x"; }
    // The parent of the target path is a regular file, so the save fails with "Not a directory"
    // and the plain file keeps its single byte.
    EXPECT_EQ(IniFile().save(folder_ / "plain" / "p.ini"), "Not a directory");
    EXPECT_EQ(contents(folder_ / "plain"), "x");
}

TEST_F(IniFileOnDisk, AFolderCannotBeReadOrWrittenAsAFile) {
    // A directory path gives a non-empty error both when loading and when saving. The exact text
    // is not pinned here.
    const IniFile::Load loaded = IniFile::load(folder_);
    EXPECT_FALSE(loaded.error.empty());
    EXPECT_FALSE(IniFile().save(folder_).empty());
}

// What is no settings file is refused with its reason, at once: a named pipe
// (whose open would wait for a writer forever), a device that never ends, a
// file far larger than any settings file. A save there writes nothing.
TEST_F(IniFileOnDisk, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    // A named pipe created with mkfifo. The test expects load to refuse it rather than block on
    // opening it.
    const auto pipe = folder_ / "pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto huge = folder_ / "huge.ini";
    { std::ofstream(huge, std::ios::binary) << "[A]\r\nK=1\r\n"; }
    // resize_file pads the file with zero bytes to one byte past kMaxFileSize, so the size check
    // refuses it.
    std::filesystem::resize_file(huge, IniFile::kMaxFileSize + 1);
    struct Case {
        std::filesystem::path path;
        const char* error;
    };
    // In every case, existed is true even though the load is refused, and the document stays
    // empty.
    const Case cases[] = {
        {pipe, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {huge, "larger than 16 MiB, which no settings file is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const IniFile::Load loaded = IniFile::load(c.path);
        EXPECT_TRUE(loaded.existed);
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_EQ(loaded.file.text(), "");
    }
}

}  // namespace
}  // namespace veltra::files
