#pragma once
// Where snapshots go and what they are called: "grab%d.bmp" in one folder,
// numbered by a counter that starts at 0 with the program and is shared by
// every camera window, so two windows never write the same name in one run.
// An existing file of the name is replaced (numbering starts again at grab0
// after a restart).
//
// Threads: save may run on any thread, also on several at once; each call
// takes its own number.

#include <atomic>
#include <filesystem>
#include <string>

#include "tools/camera/snapshot_bitmap.h"

namespace veltra::camera {

struct SnapshotResult {
    std::filesystem::path path;
    // Empty when the file was written; else why it was not.
    std::string error;

    bool saved() const { return error.empty(); }
};

class SnapshotStore {
public:
    // folder is created on the first snapshot when it does not exist.
    explicit SnapshotStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }
    // The number the next snapshot takes.
    int nextNumber() const { return counter_.load(); }

    // Takes the next number (also when the file then cannot be written, so a
    // failed name is not reused) and writes the frame under it.
    SnapshotResult save(const FrameView& frame);

private:
    const std::filesystem::path folder_;
    std::atomic<int> counter_{0};
};

}  // namespace veltra::camera
