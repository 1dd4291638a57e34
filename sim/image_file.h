#pragma once
// Image files: a tester's registers and parameter memory on disk, so that the
// next run of a simulated tester sees what earlier runs wrote.
//
// Layout (little-endian): magic "VTSIMIMG", version u16, reserved u16, registers
// 249..255 (7 x 64 bytes), memory (65536 bytes), CRC-32 of everything before it.
// Files are replaced atomically (temporary file, fsync, rename).

#include <cstdint>
#include <filesystem>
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

    static bool read(const std::filesystem::path& path, TesterStore& out, std::string& error);
    static bool write(const std::filesystem::path& path, const TesterStore& store,
                      std::string& error);
};

}  // namespace veltra::sim
