/*
 * Checks how a camera frame becomes a 24-bit bitmap file and is saved. encodeSnapshotBitmap builds
 * the 54-byte header and copies the pixel rows, each padded to a multiple of four bytes, and
 * writeSnapshotBitmap puts the result on disk. SnapshotStore names files grab0, grab1 and so on
 * from a counter, and a failed save still uses up its number. CSampleGrabberCB saves a frame
 * through a shared store only when a snapshot has been requested, and one request saves one frame.
 */
#include "tools/camera/snapshot_bitmap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tools/camera/sample_grabber.h"
#include "tools/camera/snapshot_store.h"

namespace veltra::camera {
namespace {

// Reads a little-endian 32-bit value. The top byte is widened to uint32 before the shift by 24, so
// a byte of 0x80 or above does not shift into the sign bit of a promoted int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Rows of a synthetic frame: every byte tells its row and position.
std::vector<std::uint8_t> syntheticRows(int width, int height) {
    // Fills exactly rowBytes(width) × height bytes, so the padding bytes are included. Byte i gets
    // (i × 7 + 3) mod 256; since 7 and 256 share no factor, the values repeat only every 256
    // bytes.
    std::vector<std::uint8_t> rows(rowBytes(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return rows;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; if the file cannot be opened, the result is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder {
public:
    TempFolder() {
        // The random seed and the test name make the folder unique to each test. Any leftover
        // folder of that name is removed, but a new one is not created; the tests that need the
        // folder create it themselves.
        path_ = std::filesystem::temp_directory_path() /
                ("veltra_snapshot_" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(SnapshotBitmap, HeaderOf640By480) {
    const std::vector<std::uint8_t> rows = syntheticRows(640, 480);
    const std::vector<std::uint8_t> file = encodeSnapshotBitmap({640, 480, rows});
    // 921654 = 54 header bytes + 640 × 3 × 480 pixel bytes. A row of 1920 bytes is already a
    // multiple of four, so no padding is added.
    ASSERT_EQ(file.size(), 921654u);
    const std::vector<std::uint8_t> header{
        'B',  'M',  0x36, 0x10, 0x0E, 0x00,  // file size 921654
        0,    0,    0,    0,                 // reserved
        54,   0,    0,    0,                 // offset of the pixels
        40,   0,    0,    0,                 // header size
        0x80, 0x02, 0,    0,                 // width 640
        0xE0, 0x01, 0,    0,                 // height 480
        1,    0,                             // planes
        24,   0,                             // bits per pixel
        0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 54), header);
    // The rows follow the header directly, in the order they were given.
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), file.begin() + 54));
}

TEST(SnapshotBitmap, RowsArePaddedToFourBytes) {
    // 3 pixels make 9 bytes a row, padded to 12; 2 x 1 makes 6, padded to 8.
    const struct {
        int width, height;
        std::size_t rowBytes, fileSize;
    } cases[] = {{3, 2, 12, 54 + 24}, {2, 1, 8, 54 + 8}, {1, 1, 4, 58}, {4, 3, 12, 54 + 36}};
    for (const auto& c : cases) {
        EXPECT_EQ(rowBytes(c.width), c.rowBytes) << c.width;
        const std::vector<std::uint8_t> rows = syntheticRows(c.width, c.height);
        const std::vector<std::uint8_t> file = encodeSnapshotBitmap({c.width, c.height, rows});
        ASSERT_EQ(file.size(), c.fileSize) << c.width << "x" << c.height;
        // In the header, offsets 2, 18, 22 and 34 hold the file size, the width, the height and
        // the image size.
        EXPECT_EQ(le32(file, 2), c.fileSize);
        EXPECT_EQ(le32(file, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(le32(file, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(le32(file, 34), 0u) << "image size stays 0";
    }
}

TEST(SnapshotBitmap, IncompleteFramesAreNotEncoded) {
    const std::vector<std::uint8_t> rows = syntheticRows(4, 4);
    const FrameView frames[] = {
        {0, 4, rows}, {4, 0, rows}, {-4, 4, rows}, {4, 3, rows},  // more bytes than the size holds
        {4, 5, rows},                                             // fewer
        {4, 4, {}},
    };
    for (const FrameView& frame : frames) {
        EXPECT_FALSE(frameIsComplete(frame)) << frame.width << "x" << frame.height;
        // An incomplete frame gives an empty encoding rather than a partial one.
        EXPECT_TRUE(encodeSnapshotBitmap(frame).empty());
    }
}

TEST(SnapshotBitmap, WriteReplacesAnExistingFileWhole) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path());
    const auto path = folder.path() / "grab0.bmp";
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(5000, 'x');
    }
    const std::vector<std::uint8_t> rows = syntheticRows(3, 2);
    // An empty string means success. The old 5000-byte file is longer than the new 78-byte one, so
    // comparing the whole file shows that no old tail is left. The ".part" check shows that no
    // temporary name is left behind.
    EXPECT_EQ(writeSnapshotBitmap(path, {3, 2, rows}), "");
    EXPECT_EQ(readFile(path), encodeSnapshotBitmap({3, 2, rows}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "grab0.bmp.part"));
}

TEST(SnapshotBitmap, AFailedWriteSaysWhyAndLeavesNoFile) {
    TempFolder folder;  // never created
    const auto path = folder.path() / "grab0.bmp";
    const std::vector<std::uint8_t> rows = syntheticRows(3, 2);
    // The folder was never created, so the write fails with a non-empty message and no file
    // appears.
    EXPECT_NE(writeSnapshotBitmap(path, {3, 2, rows}), "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SnapshotStore, NamesFollowTheCounterAndTheFolderIsMade) {
    TempFolder folder;
    // The store's subfolder does not exist yet; the first save must create it.
    SnapshotStore store(folder.path() / "veltraconduct");
    const std::vector<std::uint8_t> rows = syntheticRows(640, 480);
    for (int n = 0; n < 3; ++n) {
        const SnapshotResult result = store.save({640, 480, rows});
        EXPECT_TRUE(result.saved()) << result.error;
        EXPECT_EQ(result.path,
                  folder.path() / "veltraconduct" / ("grab" + std::to_string(n) + ".bmp"));
        EXPECT_EQ(std::filesystem::file_size(result.path), 921654u);
    }
    EXPECT_EQ(store.nextNumber(), 3);
}

TEST(SnapshotStore, AFailedFileStillTakesItsNumber) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path());
    // A plain file where the folder should be: nothing can be written in it.
    std::ofstream(folder.path() / "blocked") << "x";
    SnapshotStore store(folder.path() / "blocked");
    const std::vector<std::uint8_t> rows = syntheticRows(2, 2);
    const SnapshotResult failed = store.save({2, 2, rows});
    EXPECT_FALSE(failed.saved());
    EXPECT_EQ(failed.path.filename(), "grab0.bmp");
    // The failed save still advanced the counter, so the next name is grab1 and not grab0.
    EXPECT_EQ(store.save({2, 2, rows}).path.filename(), "grab1.bmp");
}

TEST(SampleGrabber, OneRequestSavesOneFrame) {
    TempFolder folder;
    SnapshotStore store(folder.path());
    CSampleGrabberCB grabber(store);
    const std::vector<std::uint8_t> rows = syntheticRows(4, 2);
    const FrameView frame{4, 2, rows};

    EXPECT_FALSE(grabber.BufferCB(frame)) << "no request, no file";
    grabber.requestSnapshot();
    // Two presses before a frame arrives still produce one file, as nextNumber of 1 below shows.
    grabber.requestSnapshot();  // a second press before the frame
    EXPECT_TRUE(grabber.snapshotRequested());
    const std::optional<SnapshotResult> saved = grabber.BufferCB(frame);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path.filename(), "grab0.bmp");
    EXPECT_FALSE(grabber.snapshotRequested());
    EXPECT_FALSE(grabber.BufferCB(frame)) << "the request was taken";
    EXPECT_EQ(store.nextNumber(), 1);
}

TEST(SampleGrabber, AFrameWithoutPixelsLeavesTheRequest) {
    TempFolder folder;
    SnapshotStore store(folder.path());
    CSampleGrabberCB grabber(store);
    grabber.requestSnapshot();
    // A frame with no pixels is not saved; the request stays pending and no number is used up.
    EXPECT_FALSE(grabber.BufferCB({4, 2, {}}));
    EXPECT_TRUE(grabber.snapshotRequested());
    EXPECT_EQ(store.nextNumber(), 0);
    const std::vector<std::uint8_t> rows = syntheticRows(4, 2);
    EXPECT_TRUE(grabber.BufferCB({4, 2, rows}));
}

TEST(SampleGrabber, WindowsShareTheNumbering) {
    TempFolder folder;
    SnapshotStore store(folder.path());
    CSampleGrabberCB first(store);
    // Both grabbers use the same store, so they share one counter while each keeps its own request
    // flag.
    CSampleGrabberCB second(store);
    const std::vector<std::uint8_t> rows = syntheticRows(2, 2);
    first.requestSnapshot();
    EXPECT_FALSE(second.BufferCB({2, 2, rows})) << "each window answers its own request";
    EXPECT_EQ(first.BufferCB({2, 2, rows})->path.filename(), "grab0.bmp");
    second.requestSnapshot();
    EXPECT_EQ(second.BufferCB({2, 2, rows})->path.filename(), "grab1.bmp");
}

}  // namespace
}  // namespace veltra::camera
