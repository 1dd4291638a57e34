/*
 * Saves a frame only while a snapshot is pending and the frame is complete, and takes the request
 * exactly once.
 */
#include "tools/camera/sample_grabber.h"

namespace veltra::camera {

std::optional<SnapshotResult> CSampleGrabberCB::BufferCB(const FrameView& frame) {
    if (!oneShot_.load()) return std::nullopt;
    if (!frameIsComplete(frame)) return std::nullopt;
    if (!oneShot_.exchange(false)) return std::nullopt;
    return store_.save(frame);
}

}  // namespace veltra::camera
