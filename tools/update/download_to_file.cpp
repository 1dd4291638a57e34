/*
 * DownloadToFile checks its two names, then has the client hand each body piece to a PartFile.
 * That object creates a temporary file next to the target on its first write, or at commit when
 * the body is empty. The rename to the target happens only for FetchOutcome::Done. On every other
 * path PartFile's destructor closes and removes the temporary file, and the FetchOutcome is
 * translated to a DownloadResult code.
 */
#include "tools/update/download_to_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "tools/update/download_result.h"

namespace veltra::update {

namespace {

// The body on its way to the target: a temporary file, opened on the first
// write, removed unless committed.
class PartFile {
public:
    explicit PartFile(std::filesystem::path target) : target_(std::move(target)) {}
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // temporary_ is still set unless commit renamed it, so any path that skips commit leaves no
    // temporary file.
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }

    bool write(std::string_view bytes) {
        if (!open()) return false;
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            // Partial writes loop until all bytes are gone, and an interrupted write is simply
            // tried again.
            if (n < 0 && errno == EINTR) continue;
            // A write of 0 bytes counts as failure rather than looping for ever.
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The complete body takes the target's name (an empty body gives an empty file).
    bool commit() {
        // open() here makes an empty body, which never reached write, still give a file. fsync
        // puts the data on disk before the name changes.
        if (!open() || ::fsync(fd_) != 0) return false;
        // fd_ is cleared before close, so the destructor never closes it again even when close
        // fails.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return false;
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
        // Cleared so the destructor leaves the target's new name alone.
        temporary_.clear();
        return true;
    }

private:
    bool open() {
        if (fd_ >= 0) return true;
        std::filesystem::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        // Short enough that the temporary name fits wherever the target's does.
        const std::string base = target_.filename().string().substr(0, 200);
        std::random_device random;
        constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int tries = 0; tries < 16; ++tries) {
            std::string suffix;
            for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
            const std::filesystem::path candidate = folder / ("." + base + "." + suffix + ".part");
            // O_EXCL never reuses an existing file: a taken name (EEXIST) draws a new suffix, up
            // to 16 tries.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                temporary_ = candidate;
                return true;
            }
            // Any other error, such as a missing folder or no permission, will not change with a
            // new name.
            if (errno != EEXIST) return false;
        }
        return false;
    }

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

}  // namespace

int DownloadToFile(HttpClient& client, const std::string& url, const std::string& localPath,
                   const DownloadControl& control) {
    if (url.empty()) return kDownloadNoUrl;
    if (localPath.empty()) return kDownloadNoLocalName;
    // Declared before the get call so it outlives every use of the sink lambda; its destructor
    // runs after the outcome is known.
    PartFile file{std::filesystem::path(localPath)};
    const FetchOutcome outcome = client.get(
        url, [&file](std::string_view piece) { return file.write(piece); }, control.progress,
        control.stop);
    switch (outcome) {
        case FetchOutcome::Done: return file.commit() ? kDownloadOk : kDownloadFileFailed;
        case FetchOutcome::CannotSplit: return kDownloadBadUrl;
        case FetchOutcome::NoConnection: return kDownloadNoConnection;
        case FetchOutcome::RequestFailed: return kDownloadRequestFailed;
        case FetchOutcome::NotAccepted: return kDownloadNotAccepted;
        case FetchOutcome::SinkFailed: return kDownloadFileFailed;
        case FetchOutcome::Cancelled: return kDownloadCancelled;
    }
    // Reached only for a value outside the enumerators.
    return kDownloadNoConnection;
}

}  // namespace veltra::update
