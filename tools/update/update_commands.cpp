/*
 * Registers the check-updates command. The command builds an UpdateCheckRequest from the settings
 * and the command context and hands it to an UpdateCheckRunner parented to the command's window.
 * The runner deletes itself once finished, which frees the window for the next check.
 */
#include "tools/update/update_commands.h"

#include <QStandardPaths>
#include <QWidget>
#include <memory>

#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "tools/update/build_settings.h"
#include "tools/update/update_check_runner.h"
#include "tools/update/update_location.h"

namespace veltra {

namespace {

void checkForUpdates(CommandContext& c, const UpdateCommandSettings& settings) {
    QWidget* owner = c.owner;
    // One check at a time; its progress window keeps the window from a second
    // one, this keeps a shortcut from it too.
    if (owner && owner->findChild<UpdateCheckRunner*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    const QString folder = settings.downloadFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                               : settings.downloadFolder;
    update::UpdateCheckRequest request;
    request.baseUrl = settings.baseUrl.empty() ? update::updateBaseUrl(update::kConfiguredUpdateUrl)
                                               : settings.baseUrl;
    request.ownVersion = update::kProgramVersion;
    request.downloadFolder = folder.toStdString();
    request.language = c.language;
    // Because the runner is parented to owner, closing the window deletes the runner, and its
    // destructor stops and joins the worker.
    auto* runner = new UpdateCheckRunner(
        c.prompts, owner, std::make_unique<update::CurlHttpClient>(settings.timeouts),
        std::move(request), owner);
    QObject::connect(runner, &UpdateCheckRunner::finished, runner, &QObject::deleteLater);
    runner->start();
}

}  // namespace

void registerUpdateCommands(CommandRegistry& registry, UpdateCommandSettings settings) {
    // settings are copied into the handler, so each run reads the same values.
    registry.add({ID_CHECK_UPDATES,
                  [settings](CommandContext& c) { checkForUpdates(c, settings); },
                  {},
                  {}});
}

}  // namespace veltra
