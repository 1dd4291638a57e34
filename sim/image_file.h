#pragma once
// Image files: a tester's registers and parameter memory on disk, so that the
// next run of a simulated tester sees what earlier runs wrote.
//
// Layout (little-endian): magic "VTSIMIMG", version u16, reserved u16, registers
// 249..255 (7 x 64 bytes), memory (65536 bytes), CRC-32 of everything before it.
//
// A run holds its image (HeldImage) locked from attach to exit, so a second run
// on the same file waits instead of losing writes. Files are replaced through a
// fresh temporary in the same folder (fsync, rename, fsync of the folder): after
// a crash the name holds the old image or the complete new one.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/tester_store.h"

namespace veltra::sim {

class ImageFile {
public:
    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 12;
    static constexpr std::size_t kFileSize = kHeaderSize + kRegisterCount * 64 + kMemorySize + 4;

    static std::vector<std::uint8_t> encode(const TesterStore& store);
    // False with a reason in error when the bytes are not a valid image.
    static bool decode(std::span<const std::uint8_t> bytes, TesterStore& out, std::string& error);
    // The CRC-32 (IEEE) the image ends with.
    static std::uint32_t checksum(std::span<const std::uint8_t> bytes);

    static bool read(const std::filesystem::path& path, TesterStore& out, std::string& error);
};

// An image file held for the life of this object: an exclusive lock on the file
// (handed on to each replacement), writes through a temporary.
class HeldImage {
public:
    // Called once when another run holds the file and this one starts to wait.
    using WaitNotice = std::function<void(const std::filesystem::path&)>;

    // Opens the image at path (a symbolic link leads to its target, which is
    // what gets written), waiting while another run holds it. A missing file is
    // created holding initial; an existing one is read into loaded (created tells
    // which). Refuses, with a reason, a malformed image, a file this user may not
    // write, or a folder where no temporary can be made.
    static std::unique_ptr<HeldImage> open(const std::filesystem::path& path,
                                           const TesterStore& initial, TesterStore& loaded,
                                           bool& created, const WaitNotice& waiting,
                                           std::string& error);
    ~HeldImage();
    HeldImage(const HeldImage&) = delete;
    HeldImage& operator=(const HeldImage&) = delete;

    // Replaces the file's contents; the file keeps its mode (and owner, where
    // this user may set it).
    bool save(const TesterStore& store, std::string& error);
    // The file written: the link target when the image was opened through a link.
    const std::filesystem::path& path() const { return path_; }

private:
    HeldImage(std::filesystem::path path, int fd);

    std::filesystem::path path_;
    int fd_;  // locked; always the file now under path_
};

}  // namespace veltra::sim
