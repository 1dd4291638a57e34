// Image files: what one run writes, the next run sees; damaged files are refused.

#include "sim/image_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/sim/sim_rig.h"

namespace veltra::sim {
namespace {

using testing::pattern;
using testing::SimRig;
namespace fs = std::filesystem;

// Each test gets its own empty directory under the system temp directory, named by process id and
// test name. The directory is removed before and after the test, so parallel runs and leftovers
// from a crashed run do not collide.
class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("veltra-sim-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const char* name) const { return dir_ / name; }

    // Reads a whole file. The result is empty when the file cannot be opened.
    static std::vector<std::uint8_t> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Truncates, so the file holds exactly these bytes afterwards.
    static void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir_;
};

TEST_F(ImageFileTest, WritesOfOneRunAreSeenByTheNext) {
    const fs::path image = path("tester.img");
    TesterStore written;
    {
        SimRig run(TesterImage::multiBoard(2, 3));
        std::string error;
        // The file does not exist yet, so attaching creates it from the tester's current factory
        // store.
        ASSERT_TRUE(run.tester->attachImage(image, error)) << error;
        EXPECT_TRUE(fs::exists(image));  // created from the factory contents
        run.channel.WriteRegister(kRegService, pattern(2));
        const std::vector<std::uint8_t> data(40, 0x5C);
        // 40 bytes at 0xFFF0: 16 of them fit up to 0xFFFF, and the remaining 24 continue from
        // address 0.
        run.channel.WriteMemory(0xFFF0, data, 40);  // across the wrap
        // Clears LEDENABLE in byte 0 of the config register. The next run checks that the bit
        // stays cleared.
        run.channel.WriteRegisterBits(kRegConfig, 0, 0x00, LEDENABLE);
        written = run.tester->store();
        // Saved as it happened, not only at the end of the run.
        TesterStore onDisk;
        // The file is read back while the run is still alive, to show that each write was saved as
        // it happened.
        ASSERT_TRUE(ImageFile::read(image, onDisk, error)) << error;
        EXPECT_EQ(onDisk, written);
    }
    EXPECT_FALSE(fs::exists(path("tester.img.tmp")));

    // The second run starts from the same factory layout. Attaching must replace that store with
    // the saved one.
    SimRig next(TesterImage::multiBoard(2, 3));
    std::string error;
    ASSERT_TRUE(next.tester->attachImage(image, error)) << error;
    EXPECT_EQ(next.tester->store(), written);
    EXPECT_EQ(next.channel.ReadRegister(kRegService), pattern(2));
    EXPECT_EQ(next.channel.ReadRegister(kRegConfig)[0] & LEDENABLE, 0);
}

TEST_F(ImageFileTest, EncodeDecodeRoundTrip) {
    TesterStore store = TesterImage::multiBoard(4, 4).store;
    // Writes the last byte of memory, so the round trip covers the final address.
    store.memory[65535] = 0x77;
    const std::vector<std::uint8_t> bytes = ImageFile::encode(store);
    EXPECT_EQ(bytes.size(), ImageFile::kFileSize);
    TesterStore back;
    std::string error;
    ASSERT_TRUE(ImageFile::decode(bytes, back, error)) << error;
    EXPECT_EQ(back, store);
}

// Each case holds a name for the trace, a change to apply to a good image, and a phrase the error
// message must contain.
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* reason;
};

TEST_F(ImageFileTest, MalformedImagesAreRefusedAndLeftAlone) {
    // The image comes from singleBoard(5), while each tester below is built from singleBoard().
    // Any partly applied load would therefore change the tester's store and fail the factory
    // comparison.
    const std::vector<std::uint8_t> good = ImageFile::encode(TesterImage::singleBoard(5).store);
    // Very short files fail on the magic before any size check. A file cut at or after the header
    // fails as truncated. An extra byte fails on the expected size. Byte 8 carries the version. A
    // single flipped bit in either the register area or the memory area must be caught by the
    // checksum.
    const Damage damages[] = {
        {"empty", [](auto& b) { b.clear(); }, "bad magic"},
        {"a few bytes", [](auto& b) { b.resize(5); }, "bad magic"},
        {"header only", [](auto& b) { b.resize(ImageFile::kHeaderSize); }, "truncated"},
        {"cut in the memory", [](auto& b) { b.resize(b.size() / 2); }, "truncated"},
        {"one byte short", [](auto& b) { b.pop_back(); }, "truncated"},
        {"one byte long", [](auto& b) { b.push_back(0); }, "expected"},
        {"other magic", [](auto& b) { b[0] = 'X'; }, "bad magic"},
        {"newer version", [](auto& b) { b[8] = 2; }, "version 2"},
        {"flipped memory bit", [](auto& b) { b[ImageFile::kHeaderSize + 7 * 64 + 100] ^= 0x04; },
         "checksum"},
        {"flipped register bit", [](auto& b) { b[ImageFile::kHeaderSize + 3] ^= 0x80; },
         "checksum"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<std::uint8_t> bytes = good;
        d.apply(bytes);
        const fs::path image = path("damaged.img");
        writeBytes(image, bytes);

        // Each case gets a fresh tester, so a refused attach in one case cannot affect the next.
        auto tester = std::make_shared<SimulatedTester>(TesterImage::singleBoard());
        const TesterStore factory = tester->store();
        std::string error;
        EXPECT_FALSE(tester->attachImage(image, error));
        EXPECT_NE(error.find(d.reason), std::string::npos) << error;
        // The message must also name the file that was refused.
        EXPECT_NE(error.find(image.string()), std::string::npos) << error;
        EXPECT_EQ(tester->store(), factory);
        // Not attached: a write changes the tester but never the refused file.
        tester->receive({0xAA, 0x55, CMD_WRITE_REGISTER});
        tester->receive({kRegService});
        tester->receive(pattern(1));
        // The write took effect in the tester's store, but the refused file keeps exactly the
        // damaged bytes written above.
        EXPECT_EQ(tester->registerBytes(kRegService), pattern(1));
        EXPECT_EQ(bytesOf(image), bytes);
    }
}

TEST_F(ImageFileTest, UnwritableLocationIsReported) {
    auto tester = std::make_shared<SimulatedTester>(TesterImage::singleBoard());
    std::string error;
    // The parent directory does not exist, so attaching fails and the message names that
    // directory.
    EXPECT_FALSE(tester->attachImage(path("missing-dir/tester.img"), error));
    EXPECT_NE(error.find("missing-dir"), std::string::npos) << error;
    // With nothing attached, saving fails with this fixed message.
    EXPECT_FALSE(tester->saveImage(error));
    EXPECT_EQ(error, "no image file attached");
}

TEST_F(ImageFileTest, AFailedSaveIsReportedAndRetried) {
    const fs::path sub = path("sub");
    fs::create_directories(sub);
    const fs::path image = sub / "tester.img";
    SimRig rig;
    std::string error;
    ASSERT_TRUE(rig.tester->attachImage(image, error)) << error;
    fs::remove_all(sub);  // the folder disappears under the running tester

    // This write triggers a save into the vanished folder. The failure is recorded in
    // lastImageError instead of stopping the write.
    rig.channel.WriteRegister(kRegService, pattern(6));
    EXPECT_NE(rig.tester->lastImageError().find("cannot create"), std::string::npos);

    fs::create_directories(sub);
    // Once the folder is back, an explicit save succeeds and clears the recorded error. The file
    // then holds the write made while saving was failing.
    ASSERT_TRUE(rig.tester->saveImage(error)) << error;
    EXPECT_TRUE(rig.tester->lastImageError().empty());
    TesterStore onDisk;
    ASSERT_TRUE(ImageFile::read(image, onDisk, error)) << error;
    EXPECT_EQ(onDisk.reg(kRegService), pattern(6));
}

TEST_F(ImageFileTest, ALinkedImageIsWrittenThroughToItsTarget) {
    const fs::path target = path("real.img");
    const fs::path link = path("linked.img");
    fs::create_symlink("real.img", link);  // relative, and dangling until created
    {
        SimRig rig;
        std::string error;
        ASSERT_TRUE(rig.tester->attachImage(link, error)) << error;
        rig.channel.WriteRegister(kRegService, pattern(3));
    }
    // The link is still a link, so saves went through it to the target rather than replacing it
    // with a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    TesterStore onDisk;
    std::string error;
    // The target, created through the dangling link, holds the write.
    ASSERT_TRUE(ImageFile::read(target, onDisk, error)) << error;
    EXPECT_EQ(onDisk.reg(kRegService), pattern(3));
}

TEST_F(ImageFileTest, SavesKeepTheModeAndNeverFollowAPlantedTemporary) {
    const fs::path image = path("tester.img");
    const fs::path victim = path("victim");
    writeBytes(victim, {1, 2, 3});
    // The old fixed temporary name, planted as a link by someone else.
    fs::create_symlink(victim, path("tester.img.tmp"));
    {
        SimRig rig;
        std::string error;
        ASSERT_TRUE(rig.tester->attachImage(image, error)) << error;
    }
    // Sets the mode to owner read/write plus group read after the first run, so the save below
    // must keep it.
    fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    SimRig rig;
    std::string error;
    ASSERT_TRUE(rig.tester->attachImage(image, error)) << error;
    rig.channel.WriteRegister(kRegService, pattern(4));
    ASSERT_TRUE(rig.tester->lastImageError().empty()) << rig.tester->lastImageError();

    // The victim's three bytes are untouched, so the save did not write through the planted link.
    EXPECT_EQ(bytesOf(victim), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(fs::status(image).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the image and what was there before: no temporaries left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    // The three entries are tester.img, victim and the planted link. Any extra entry would be a
    // temporary left behind.
    EXPECT_EQ(entries, 3);
}

TEST_F(ImageFileTest, AReadOnlyImageIsRefusedAndLeftAlone) {
    const fs::path image = path("tester.img");
    const std::vector<std::uint8_t> bytes = ImageFile::encode(TesterImage::singleBoard(5).store);
    writeBytes(image, bytes);
    // With no write permission, attaching is refused with a read-only message rather than
    // attaching an image that could not be saved. The later write must leave the file's bytes as
    // they were.
    fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    auto tester = std::make_shared<SimulatedTester>(TesterImage::singleBoard());
    std::string error;
    EXPECT_FALSE(tester->attachImage(image, error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    tester->receive({0xAA, 0x55, CMD_WRITE_REGISTER});
    tester->receive({kRegService});
    tester->receive(pattern(1));
    EXPECT_EQ(bytesOf(image), bytes);
}

// A run of tests/sim/image_writer.cpp with pipes on its standard input and output.
class WriterRun {
public:
    // Runs the helper executable named by VELTRA_IMAGE_WRITER with the image path, register and
    // byte as arguments. Its stdin is the read end of in and its stdout the write end of out; the
    // child closes the other ends. The parent then closes its copies of the child's ends, so that
    // reads see end of file once the child exits.
    WriterRun(const fs::path& image, int reg, int byte) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string path = image.string(), r = std::to_string(reg), b = std::to_string(byte);
        char* argv[] = {const_cast<char*>(VELTRA_IMAGE_WRITER), const_cast<char*>(path.c_str()),
                        const_cast<char*>(r.c_str()), const_cast<char*>(b.c_str()), nullptr};
        if (posix_spawn(&pid_, VELTRA_IMAGE_WRITER, &actions, nullptr, argv, environ) != 0) {
            throw std::runtime_error("spawn");
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    // The pipes are closed before waiting. Closing toChild_ gives the child end of file on stdin,
    // so a child still blocked in getline can return instead of leaving finish waiting forever.
    ~WriterRun() {
        ::close(toChild_);
        ::close(fromChild_);
        if (pid_ > 0) finish();
    }

    // The next line the run printed, empty when none came within timeoutMs.
    std::string line(int timeoutMs) {
        std::string text;
        char c;
        pollfd p{fromChild_, POLLIN, 0};
        // Reads one byte at a time, and each poll may wait up to timeoutMs. A timeout or end of
        // file returns whatever partial text has arrived, which can be empty.
        while (::poll(&p, 1, timeoutMs) == 1 && ::read(fromChild_, &c, 1) == 1) {
            if (c == '\n') return text;
            text += c;
        }
        return text;
    }
    // The helper waits for this line on stdin before writing its register.
    void go() { (void)!::write(toChild_, "go\n", 3); }
    // Exit status.
    int finish() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A run that did not exit normally, for example one killed by a signal, reports 128.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

private:
    // -1 means there is no child to wait for. finish resets the field, so the destructor never
    // waits twice.
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// The first run attaches and holds the image. The second run must report that it is waiting. It
// attaches only after the first run writes and exits, and it then loads a file that already
// contains the first write. The final file must therefore carry both the 0x11 service bytes and
// the 0x22 mask bytes.
TEST_F(ImageFileTest, TwoRunsAtOnceKeepBothWrites) {
    const fs::path image = path("tester.img");
    WriterRun first(image, kRegService, 0x11);
    ASSERT_EQ(first.line(10000), "attached");
    // The second run starts while the first holds the image, and says it waits.
    WriterRun second(image, kRegMask, 0x22);
    second.go();
    EXPECT_EQ(second.line(10000), "waiting");
    // The first run is released only after the second has said it is waiting, so the wait is
    // really exercised.
    first.go();
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.line(10000), "attached");
    EXPECT_EQ(second.finish(), 0);

    TesterStore onDisk;
    std::string error;
    ASSERT_TRUE(ImageFile::read(image, onDisk, error)) << error;
    RegisterBytes service{}, mask{};
    service.fill(0x11);
    mask.fill(0x22);
    EXPECT_EQ(onDisk.reg(kRegService), service);
    EXPECT_EQ(onDisk.reg(kRegMask), mask);
}

}  // namespace
}  // namespace veltra::sim
