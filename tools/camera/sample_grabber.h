#pragma once
// Receives the frames of one camera window and saves the next one after the
// operator asked for a snapshot. The request is a one-shot flag: pressing
// Snapshot any number of times before the next frame gives one file, and the
// frame that takes the request clears it.
//
// Threads: requestSnapshot runs on the GUI thread, BufferCB on the camera's
// streaming thread; the flag is atomic and is taken by one exchange, so two
// frames racing for one request never both save.

#include <atomic>
#include <optional>

#include "tools/camera/snapshot_bitmap.h"
#include "tools/camera/snapshot_store.h"

namespace veltra::camera {

class CSampleGrabberCB {
public:
    explicit CSampleGrabberCB(SnapshotStore& store) : store_(store) {}

    void requestSnapshot() { oneShot_.store(true); }
    // Whether the next frame is to be saved: lets the caller skip converting
    // frames nobody asked for.
    bool snapshotRequested() const { return oneShot_.load(); }

    // For every frame. Nothing when no snapshot was asked for; a frame
    // without complete pixels leaves the request for the next one. Otherwise
    // the request is taken and the frame saved: the result says where, or
    // why not.
    std::optional<SnapshotResult> BufferCB(const FrameView& frame);

private:
    SnapshotStore& store_;
    std::atomic<bool> oneShot_{false};
};

}  // namespace veltra::camera
