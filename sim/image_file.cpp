/*
 * Stores a simulated tester's registers and memory in an image file and holds that file for a run.
 * encode and decode define the layout: magic, 16-bit version, two zero bytes, registers, memory,
 * and a CRC-32 of everything before it. HeldImage::open resolves links, creates a missing image
 * under a temporary name, and waits for the exclusive flock another run may hold before reading.
 * save writes a locked temporary and renames it over the image, so the lock moves to the new file.
 * The folder is synced after each name change.
 */
#include "sim/image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace veltra::sim {

namespace {

constexpr char kMagic[8] = {'V', 'T', 'S', 'I', 'M', 'I', 'M', 'G'};

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, with initial and final values of all
// ones. The term 0u - (crc & 1) is all ones when the low bit is set, so the polynomial is applied
// without a branch.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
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

// Little-endian; the caller makes sure that at + 4 does not pass the end of bytes.
std::uint32_t getLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

// Reads errno as it is now, so callers build the message before any other call can change it.
std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write continues from where it stopped, and EINTR retries the same chunk.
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
    // The version is stored little-endian, followed by two zero bytes.
    out.push_back(static_cast<std::uint8_t>(kVersion & 0xFF));
    out.push_back(static_cast<std::uint8_t>(kVersion >> 8));
    out.push_back(0);
    out.push_back(0);
    for (const RegisterBytes& reg : store.registers) out.insert(out.end(), reg.begin(), reg.end());
    out.insert(out.end(), store.memory.begin(), store.memory.end());
    // The CRC covers every byte before it, header included, and takes the last four bytes of the
    // file.
    putLe32(out, crc32Of(out));
    return out;
}

bool ImageFile::decode(std::span<const std::uint8_t> bytes, TesterStore& out, std::string& error) {
    // The checks run in this order so that a foreign file reports a bad magic before any size or
    // version complaint.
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
    // The size must match exactly: a longer file is rejected as well as a shorter one.
    if (bytes.size() != kFileSize) {
        error = "image has " + std::to_string(bytes.size()) + " bytes, expected " +
                std::to_string(kFileSize) + (bytes.size() < kFileSize ? " (truncated)" : "");
        return false;
    }
    if (crc32Of(bytes.first(kFileSize - 4)) != getLe32(bytes, kFileSize - 4)) {
        error = "image checksum mismatch (file damaged)";
        return false;
    }
    // Decoding into a local store leaves out untouched on every failure.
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

std::uint32_t ImageFile::checksum(std::span<const std::uint8_t> bytes) { return crc32Of(bytes); }

namespace {

namespace fs = std::filesystem;

// Symbolic links are followed to the file they name: that file is read and
// replaced, and the links stay links.
bool resolveLinks(const fs::path& path, fs::path& out, std::string& error) {
    fs::path p = path;
    // After 40 hops the walk stops with an error, so a cycle of links cannot loop forever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that does not exist also ends the walk here; open then creates the file under
        // that name.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        std::error_code code;
        const fs::path target = fs::read_symlink(p, code);
        if (code) {
            error = "cannot follow link " + p.string() + ": " + code.message();
            return false;
        }
        // A relative target is resolved against the folder of the link that names it.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    error = "cannot follow link " + path.string() + ": too many levels of links";
    return false;
}

fs::path folderOf(const fs::path& path) {
    // A bare file name lives in the current folder.
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// New images get the permissions a plain file creation would give them.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The Umask value is octal: umask 022 gives 0666 & ~022 = 0644.
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        }
    }
    // This fallback applies when the status file cannot be read or has no Umask line.
    return 0644;
}

// Syncing the folder makes a new name from link or rename durable, not just the file's contents.
bool syncFolder(const fs::path& folder, std::string& error) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        error = systemError("cannot sync folder", folder);
        if (dir >= 0) ::close(dir);
        return false;
    }
    ::close(dir);
    return true;
}

bool lockExclusive(int fd) {
    // Blocks until the lock is granted, retrying when a signal interrupts the wait.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

struct Temporary {
    fs::path path;
    int fd = -1;
};

// A fresh file in the image's folder (mkstemp: created exclusively, never through
// a link) holding bytes, synced, locked, with the given mode and owner.
bool writeTemporary(const fs::path& image, const std::vector<std::uint8_t>& bytes, mode_t mode,
                    uid_t uid, gid_t gid, Temporary& temp, std::string& error) {
    // The hidden temporary sits beside the image, so link and rename stay within one file system.
    std::string name = (folderOf(image) / ("." + image.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot create", name);
        return false;
    }
    temp = {name, fd};
    // Owner first: fchown may clear the set-id bits that fchmod then sets.
    if (::fchown(fd, uid, gid) != 0) {
        // Only the superuser gives files away; others keep their own.
    }
    // mode & 07777 drops the file-type bits of st_mode. The lock is taken before the file gets the
    // image name, so no other run can grab it in between.
    bool ok = ::fchmod(fd, mode & 07777) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0 &&
              lockExclusive(fd);
    if (!ok) {
        error = systemError("cannot write", name);
        ::close(fd);
        ::unlink(name.c_str());
        temp = {};
    }
    return ok;
}

bool readAll(int fd, std::vector<std::uint8_t>& bytes) {
    // One byte more than an image may have, to tell an over-long file.
    bytes.assign(ImageFile::kFileSize + 1, 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread at explicit offsets leaves the descriptor's file position unchanged.
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file: fewer than kFileSize + 1 bytes were present.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // An over-long file keeps kFileSize + 1 bytes, and decode then rejects it by size.
    bytes.resize(done);
    return true;
}

}  // namespace

bool ImageFile::read(const fs::path& path, TesterStore& out, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot open", path);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    const bool ok = readAll(fd, bytes);
    // errno is saved because close may change it, so the message gives the read's own cause.
    const int cause = errno;
    ::close(fd);
    if (!ok) {
        errno = cause;
        error = systemError("cannot read", path);
        return false;
    }
    if (!decode(bytes, out, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

HeldImage::HeldImage(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}

HeldImage::~HeldImage() { ::close(fd_); }

std::unique_ptr<HeldImage> HeldImage::open(const fs::path& path, const TesterStore& initial,
                                           TesterStore& loaded, bool& created,
                                           const WaitNotice& waiting, std::string& error) {
    fs::path file;
    if (!resolveLinks(path, file, error)) return nullptr;
    const fs::path folder = folderOf(file);
    bool told = false;
    for (;;) {
        // O_NOFOLLOW: the links are already resolved, so a link placed here meanwhile makes open
        // fail instead of being followed.
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            // Created whole under a temporary name and linked in, so no run ever
            // sees a partial image; locked before it has the name.
            Temporary temp;
            if (!writeTemporary(file, ImageFile::encode(initial), newFileMode(), ::geteuid(),
                                ::getegid(), temp, error)) {
                return nullptr;
            }
            // Unlike rename, link fails with EEXIST when the name already exists, so a file
            // another run created is never overwritten.
            const bool linked = ::link(temp.path.c_str(), file.c_str()) == 0;
            // errno is kept before unlink can change it. The temporary name goes either way; on
            // success the file stays under the image name.
            const int cause = errno;
            ::unlink(temp.path.c_str());
            if (!linked) {
                ::close(temp.fd);
                if (cause == EEXIST) continue;  // another run created it first
                errno = cause;
                error = systemError("cannot create", file);
                return nullptr;
            }
            if (!syncFolder(folder, error)) {
                ::close(temp.fd);
                return nullptr;
            }
            loaded = initial;
            created = true;
            // The temporary's descriptor already holds the lock, so the new image is locked from
            // its first moment under the name.
            return std::unique_ptr<HeldImage>(new HeldImage(file, temp.fd));
        }
        if (fd < 0) {
            // Permission and read-only file system errors are reported as an image that may not be
            // written.
            if (errno == EACCES || errno == EPERM || errno == EROFS) {
                error = systemError("cannot write", file) + " (an image that may not be written " +
                        "is not used)";
            } else {
                error = systemError("cannot open", file);
            }
            return nullptr;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            error = file.string() + ": not a regular file";
            ::close(fd);
            return nullptr;
        }
        // Made read-only by its owner: not ours to change, superuser or not.
        if ((held.st_mode & 0222) == 0) {
            error = file.string() + " is read-only (an image that may not be written is not used)";
            ::close(fd);
            return nullptr;
        }
        // The first attempt does not wait, so the waiting notice is given only when another run
        // holds the lock, and only once across restarts.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                error = systemError("cannot lock", file);
                ::close(fd);
                return nullptr;
            }
            if (!told && waiting) waiting(file);
            told = true;
            if (!lockExclusive(fd)) {
                error = systemError("cannot lock", file);
                ::close(fd);
                return nullptr;
            }
        }
        // The run that held the lock may have replaced the file meanwhile: this
        // lock then sits on the old one. Start over with the file now named.
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::lstat(file.c_str(), &named) != 0 ||
            held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        std::vector<std::uint8_t> bytes;
        // The read starts at offset 0 through pread, whatever the descriptor's position.
        if (!readAll(fd, bytes)) {
            error = systemError("cannot read", file);
            ::close(fd);
            return nullptr;
        }
        if (!ImageFile::decode(bytes, loaded, error)) {
            error = file.string() + ": " + error;
            ::close(fd);
            return nullptr;
        }
        // Every save makes a temporary beside the image: find out now.
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            error = systemError("cannot write in folder", folder) +
                    " (an image that may not be written is not used)";
            ::close(fd);
            return nullptr;
        }
        // On this path the loaded store comes from the file, not from initial.
        created = false;
        return std::unique_ptr<HeldImage>(new HeldImage(file, fd));
    }
}

bool HeldImage::save(const TesterStore& store, std::string& error) {
    // Mode and owner are taken from the held file, so each save keeps them.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error = systemError("cannot look at", path_);
        return false;
    }
    Temporary temp;
    if (!writeTemporary(path_, ImageFile::encode(store), st.st_mode, st.st_uid, st.st_gid, temp,
                        error)) {
        return false;
    }
    // rename replaces the image atomically: a reader sees either the old file or the new one,
    // never a mix.
    if (::rename(temp.path.c_str(), path_.c_str()) != 0) {
        error = systemError("cannot replace", path_);
        ::close(temp.fd);
        ::unlink(temp.path.c_str());
        return false;
    }
    // The new file carries the lock from here on; the old one is gone.
    ::close(fd_);
    // The held descriptor now refers to the new file, whose lock writeTemporary already took.
    fd_ = temp.fd;
    // Even when the folder sync fails, the new file is in place and held.
    return syncFolder(folderOf(path_), error);
}

}  // namespace veltra::sim
