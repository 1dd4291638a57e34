// Image files: what one run writes, the next run sees; damaged files are refused.

#include "sim/image_file.h"

#include <gtest/gtest.h>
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

    static std::vector<std::uint8_t> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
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
        ASSERT_TRUE(run.tester->attachImage(image, error)) << error;
        EXPECT_TRUE(fs::exists(image));  // created from the factory contents
        run.channel.WriteRegister(kRegService, pattern(2));
        const std::vector<std::uint8_t> data(40, 0x5C);
        run.channel.WriteMemory(0xFFF0, data, 40);  // across the wrap
        run.channel.WriteRegisterBits(kRegConfig, 0, 0x00, LEDENABLE);
        written = run.tester->store();
        // Saved as it happened, not only at the end of the run.
        TesterStore onDisk;
        ASSERT_TRUE(ImageFile::read(image, onDisk, error)) << error;
        EXPECT_EQ(onDisk, written);
    }
    EXPECT_FALSE(fs::exists(path("tester.img.tmp")));

    SimRig next(TesterImage::multiBoard(2, 3));
    std::string error;
    ASSERT_TRUE(next.tester->attachImage(image, error)) << error;
    EXPECT_EQ(next.tester->store(), written);
    EXPECT_EQ(next.channel.ReadRegister(kRegService), pattern(2));
    EXPECT_EQ(next.channel.ReadRegister(kRegConfig)[0] & LEDENABLE, 0);
}

TEST_F(ImageFileTest, EncodeDecodeRoundTrip) {
    TesterStore store = TesterImage::multiBoard(4, 4).store;
    store.memory[65535] = 0x77;
    const std::vector<std::uint8_t> bytes = ImageFile::encode(store);
    EXPECT_EQ(bytes.size(), ImageFile::kFileSize);
    TesterStore back;
    std::string error;
    ASSERT_TRUE(ImageFile::decode(bytes, back, error)) << error;
    EXPECT_EQ(back, store);
}

struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* reason;
};

TEST_F(ImageFileTest, MalformedImagesAreRefusedAndLeftAlone) {
    const std::vector<std::uint8_t> good = ImageFile::encode(TesterImage::singleBoard(5).store);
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

        auto tester = std::make_shared<SimulatedTester>(TesterImage::singleBoard());
        const TesterStore factory = tester->store();
        std::string error;
        EXPECT_FALSE(tester->attachImage(image, error));
        EXPECT_NE(error.find(d.reason), std::string::npos) << error;
        EXPECT_NE(error.find(image.string()), std::string::npos) << error;
        EXPECT_EQ(tester->store(), factory);
        // Not attached: a write changes the tester but never the refused file.
        tester->receive({0xAA, 0x55, CMD_WRITE_REGISTER});
        tester->receive({kRegService});
        tester->receive(pattern(1));
        EXPECT_EQ(tester->registerBytes(kRegService), pattern(1));
        EXPECT_EQ(bytesOf(image), bytes);
    }
}

TEST_F(ImageFileTest, UnwritableLocationIsReported) {
    auto tester = std::make_shared<SimulatedTester>(TesterImage::singleBoard());
    std::string error;
    EXPECT_FALSE(tester->attachImage(path("missing-dir/tester.img"), error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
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

    rig.channel.WriteRegister(kRegService, pattern(6));
    EXPECT_NE(rig.tester->lastImageError().find("cannot create"), std::string::npos);

    fs::create_directories(sub);
    ASSERT_TRUE(rig.tester->saveImage(error)) << error;
    EXPECT_TRUE(rig.tester->lastImageError().empty());
    TesterStore onDisk;
    ASSERT_TRUE(ImageFile::read(image, onDisk, error)) << error;
    EXPECT_EQ(onDisk.reg(kRegService), pattern(6));
}

}  // namespace
}  // namespace veltra::sim
