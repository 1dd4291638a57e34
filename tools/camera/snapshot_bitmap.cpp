/*
 * Turns a frame into a 24-bit bitmap file and writes it to disk. frameIsComplete gates both steps:
 * encodeSnapshotBitmap returns an empty vector for an incomplete frame, and writeSnapshotBitmap
 * reports that empty vector as its error text. The header fields are stored low byte first by
 * put16 and put32. The file is written under a ".part" name, and only a complete write is renamed
 * to the real one.
 */
#include "tools/camera/snapshot_bitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace veltra::camera {

namespace {

// Low byte first, the byte order of every bitmap header field.
void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool frameIsComplete(const FrameView& frame) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    // Example: width 3 gives rowBytes 12 (9 bytes padded to 12), so height 2 needs exactly 24
    // bytes of rows.
    const std::size_t expected = rowBytes(frame.width) * static_cast<std::size_t>(frame.height);
    // The file size field is 32 bits.
    return frame.rows.size() == expected && expected <= 0xFFFFFFFFu - kBitmapHeaderSize;
}

std::vector<std::uint8_t> encodeSnapshotBitmap(const FrameView& frame) {
    if (!frameIsComplete(frame)) return {};
    std::vector<std::uint8_t> file(kBitmapHeaderSize + frame.rows.size(), 0);
    std::uint8_t* h = file.data();
    put16(h + 0, 0x4D42);  // "BM"
    put32(h + 2, static_cast<std::uint32_t>(file.size()));
    put32(h + 10, static_cast<std::uint32_t>(kBitmapHeaderSize));
    // 40 is the size of BITMAPINFOHEADER, which together with the 14-byte file header makes
    // kBitmapHeaderSize.
    put32(h + 14, 40);
    put32(h + 18, static_cast<std::uint32_t>(frame.width));
    // A positive height tells readers the rows run bottom row first, as FrameView holds them.
    put32(h + 22, static_cast<std::uint32_t>(frame.height));
    put16(h + 26, 1);
    put16(h + 28, 24);
    // Compression, image size, resolutions and colour counts stay 0.
    std::memcpy(h + kBitmapHeaderSize, frame.rows.data(), frame.rows.size());
    return file;
}

std::string writeSnapshotBitmap(const std::filesystem::path& path, const FrameView& frame) {
    const std::vector<std::uint8_t> file = encodeSnapshotBitmap(frame);
    if (file.empty()) return "the frame is incomplete";

    std::filesystem::path partial = path;
    partial += ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return std::strerror(errno);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // errno is kept before fclose, which may change it.
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        // A short write reports its own errno; otherwise the failure came from fclose.
        const std::string why = std::strerror(written ? errno : writeErrno);
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return why;
    }
    std::error_code renamed;
    // rename replaces an existing file of that name, so an earlier snapshot under the same number
    // is overwritten.
    std::filesystem::rename(partial, path, renamed);
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return renamed.message();
    }
    return {};
}

}  // namespace veltra::camera
