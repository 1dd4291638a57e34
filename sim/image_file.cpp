#include "sim/image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace veltra::sim {

namespace {

constexpr char kMagic[8] = {'V', 'T', 'S', 'I', 'M', 'I', 'M', 'G'};

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t getLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> ImageFile::encode(const TesterStore& store) {
    std::vector<std::uint8_t> out;
    out.reserve(kFileSize);
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    out.push_back(static_cast<std::uint8_t>(kVersion & 0xFF));
    out.push_back(static_cast<std::uint8_t>(kVersion >> 8));
    out.push_back(0);
    out.push_back(0);
    for (const RegisterBytes& reg : store.registers) out.insert(out.end(), reg.begin(), reg.end());
    out.insert(out.end(), store.memory.begin(), store.memory.end());
    putLe32(out, crc32(out));
    return out;
}

bool ImageFile::decode(std::span<const std::uint8_t> bytes, TesterStore& out, std::string& error) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a simulated tester image (bad magic)";
        return false;
    }
    if (bytes.size() < kHeaderSize) {
        error = "image is truncated";
        return false;
    }
    const std::uint16_t version = getLe16(bytes, 8);
    if (version != kVersion) {
        error = "unsupported image version " + std::to_string(version);
        return false;
    }
    if (bytes.size() != kFileSize) {
        error = "image has " + std::to_string(bytes.size()) + " bytes, expected " +
                std::to_string(kFileSize) + (bytes.size() < kFileSize ? " (truncated)" : "");
        return false;
    }
    if (crc32(bytes.first(kFileSize - 4)) != getLe32(bytes, kFileSize - 4)) {
        error = "image checksum mismatch (file damaged)";
        return false;
    }
    TesterStore store;
    std::size_t at = kHeaderSize;
    for (RegisterBytes& reg : store.registers) {
        std::memcpy(reg.data(), bytes.data() + at, reg.size());
        at += reg.size();
    }
    std::memcpy(store.memory.data(), bytes.data() + at, kMemorySize);
    out = std::move(store);
    return true;
}

bool ImageFile::read(const std::filesystem::path& path, TesterStore& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = systemError("cannot open", path);
        return false;
    }
    // One byte more than an image may have, to tell an over-long file.
    std::vector<std::uint8_t> bytes(kFileSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        error = systemError("cannot read", path);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!decode(bytes, out, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

bool ImageFile::write(const std::filesystem::path& path, const TesterStore& store,
                      std::string& error) {
    const std::vector<std::uint8_t> bytes = encode(store);
    std::filesystem::path temp = path;
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = systemError("cannot create", temp);
        return false;
    }
    // fsync before the rename: after a crash the name points at the old image or
    // at the complete new one, never at a partial file.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int cause = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        errno = cause;
        error = systemError("cannot write", temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace veltra::sim
