/*
 * Builds the snapshot's path from the shared counter, creates the folder when it is missing, then
 * hands the write to writeSnapshotBitmap; a folder failure still returns the path.
 */
#include "tools/camera/snapshot_store.h"

#include <system_error>

namespace veltra::camera {

SnapshotResult SnapshotStore::save(const FrameView& frame) {
    const int number = counter_.fetch_add(1);
    SnapshotResult result;
    result.path = folder_ / ("grab" + std::to_string(number) + ".bmp");
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    if (made) {
        result.error = made.message();
        return result;
    }
    result.error = writeSnapshotBitmap(result.path, frame);
    return result;
}

}  // namespace veltra::camera
