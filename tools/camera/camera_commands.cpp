#include "tools/camera/camera_commands.h"

#include <QDir>
#include <QStandardPaths>
#include <memory>

#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "tools/camera/snapshot_store.h"
#include "tools/camera/video_dialog.h"

namespace veltra {

namespace {

// An installed program's own folder is not writable: the snapshots go to the
// user's pictures (the home folder where none is configured).
std::filesystem::path snapshotFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath();
    return std::filesystem::path(
        QDir(pictures).filePath(QStringLiteral("veltraconduct")).toStdString());
}

}  // namespace

void registerCameraCommands(CommandRegistry& registry) {
    auto store = std::make_shared<camera::SnapshotStore>(snapshotFolder());
    registry.add({ID_CAMERA,
                  [store](CommandContext& c) {
                      // Owned by the main window: it lives until the program ends.
                      auto* dialog = new CVideoDialog(c.prompts, *store, c.language, c.owner);
                      dialog->show();
                  },
                  {},
                  {}});
}

}  // namespace veltra
