#pragma once
// The snapshot file: an uncompressed 24-bit bitmap with the 54-byte header
// (BITMAPFILEHEADER + BITMAPINFOHEADER), followed by the frame's rows exactly
// as given: blue, green, red per pixel, the bottom row first, each row padded
// to a multiple of four bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace veltra::camera {

inline constexpr std::size_t kBitmapHeaderSize = 54;

// One 24-bit frame in the bitmap's own layout: rows of rowBytes(width) bytes,
// bottom row first.
struct FrameView {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rows;
};

// Bytes of one row: three per pixel, padded to a multiple of four.
constexpr std::size_t rowBytes(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

// A frame whose size fits its rows (width and height above 0, rows exactly
// height x rowBytes(width) bytes); nothing else can be written.
bool frameIsComplete(const FrameView& frame);

// The whole file; empty for a frame that is not complete.
std::vector<std::uint8_t> encodeSnapshotBitmap(const FrameView& frame);

// Writes the file, replacing one of that name. The bytes go to a temporary
// file beside it that is renamed when complete, so a failed write never
// leaves a truncated picture under the name. Empty on success, else why not.
std::string writeSnapshotBitmap(const std::filesystem::path& path, const FrameView& frame);

}  // namespace veltra::camera
