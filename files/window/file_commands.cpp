/*
 * Connects the File menu's Save, Load and old-format save to the project and legacy file writers.
 * Each command first asks for a path on the GUI thread. It then copies what the work needs
 * (device, prompts, the grid size, a guarded owner window) and starts the work on the device work
 * runner. The second lambda reports the ProjectResult on the GUI thread after the worker has
 * ended. When the runner is already busy, the operator gets the busy message instead.
 */
#include "files/window/file_commands.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <filesystem>

#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "app/commands/device_work_runner.h"
#include "app/commands/language_text.h"
#include "app/prompts.h"
#include "files/legacy_file.h"
#include "files/project_file.h"
#include "files/project_texts.h"

namespace veltra {

namespace {

using files::ProjectResult;
namespace texts = project_texts;

// encodeName converts the path into the local 8-bit file-name encoding, so names with non-ASCII
// characters reach the file system in its own form.
std::filesystem::path localPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The detail texts in ProjectResult are taken as UTF-8.
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// What the operator is told when a command did not complete. False when it did.
bool reportFailure(Prompts& prompts, QWidget* owner, Language language, const QString& path,
                   const ProjectResult& result) {
    const QString caption = QApplication::applicationName();
    switch (result.status) {
        // Done shows nothing here, and the caller goes on to its own success messages.
        case ProjectResult::Status::Done: return false;
        // Stopped returns true without a message, so the caller shows nothing further.
        case ProjectResult::Status::Stopped: return true;  // the window is closing
        case ProjectResult::Status::TypeMismatch:
            prompts.message(owner, textIn(texts::kTypeMismatch, language), caption,
                            Prompts::Icon::None);
            return true;
        case ProjectResult::Status::FileUnreadable:
            prompts.message(owner,
                            textIn(texts::kNotRead, language).arg(path, fromUtf8(result.detail)),
                            caption, Prompts::Icon::Warning);
            return true;
        case ProjectResult::Status::FileUnwritable:
            prompts.message(owner,
                            textIn(texts::kNotSaved, language).arg(path, fromUtf8(result.detail)),
                            caption, Prompts::Icon::Warning);
            return true;
        // Both device failures share the no-answer text. A load never gets here with these
        // statuses, because loadProject handles them first in reportLoadStopped.
        case ProjectResult::Status::NoAnswer:
        case ProjectResult::Status::NotSent:
            prompts.message(owner, textIn(texts::kNoAnswer, language).arg(fromUtf8(result.detail)),
                            caption, Prompts::Icon::Warning);
            return true;
    }
    // Reached only by a status value outside the listed enumerators, which is treated as a
    // failure.
    return true;
}

// A load cut short by silence or an unplug says how far it got, so the
// operator can load the file again.
bool reportLoadStopped(Prompts& prompts, QWidget* owner, Language language,
                       const ProjectResult& result) {
    // Only the two device failures are handled here; any other status returns false so that
    // reportFailure deals with it next.
    const bool unanswered = result.status == ProjectResult::Status::NoAnswer;
    if (!unanswered && result.status != ProjectResult::Status::NotSent) return false;
    const QString where = textIn(unanswered ? texts::kUnanswered : texts::kNotSent, language)
                              .arg(fromUtf8(result.detail));
    prompts.message(owner,
                    textIn(texts::kLoadStopped, language)
                        .arg(where, fromUtf8(files::LoadWrittenText(result, language))),
                    QApplication::applicationName(), Prompts::Icon::Warning);
    return true;
}

void busy(CommandContext& c) {
    c.prompts.message(c.owner, textIn(kDeviceWorkBusy, c.language), QApplication::applicationName(),
                      Prompts::Icon::Warning);
}

// The work runs on the runner: a multi-board tester's save or load takes
// seconds of the protocol's pauses. Its messages come on the GUI thread after
// the worker has ended.
void saveProject(CommandContext& c) {
    const QString path = c.prompts.saveFileName(c.owner, textIn(texts::kSaveTitle, c.language),
                                                textIn(texts::kFilter, c.language), QString(),
                                                QStringLiteral("ini"));
    if (path.isEmpty()) return;
    CUSBChannel& device = c.device;
    Prompts& prompts = c.prompts;
    // QPointer turns null if the window is destroyed while the worker runs, so the reply does not
    // hold a dangling pointer.
    QPointer<QWidget> owner = c.owner;
    // The grid size is read on the GUI thread when the command starts, so the worker saves the
    // layout as it was at that moment.
    const int rows = c.state.GUIROW.load();
    const int cols = c.state.GUICOL.load();
    const bool started = c.runner.start<ProjectResult>(
        [&device, rows, cols, file = localPath(path)](WorkProgress& progress) {
            return files::SaveProjectFile(device, rows, cols, file, progress);
        },
        [&device, &prompts, owner, path](ProjectResult result) {
            // The language is read from the configuration cache when the report runs, not when the
            // command started.
            const Language language = languageOf(device.config());
            if (reportFailure(prompts, owner, language, path, result)) return;
            // cut() is true only for a completed save, so the warning about the cut to 64 boards
            // comes before the saved message and is never shown alone.
            if (result.cut()) {
                prompts.message(owner, textIn(texts::kSaveCut, language).arg(result.boardsAsked),
                                QApplication::applicationName(), Prompts::Icon::Warning);
            }
            prompts.message(owner, textIn(texts::kSaved, language),
                            textIn(texts::kSavedCaption, language), Prompts::Icon::Information);
        });
    // The path dialog has already been shown; when the runner is busy the chosen path is dropped.
    if (!started) busy(c);
}

void loadProject(CommandContext& c) {
    const QString path = c.prompts.openFileName(c.owner, textIn(texts::kOpenTitle, c.language),
                                                textIn(texts::kFilter, c.language));
    if (path.isEmpty()) return;
    CUSBChannel& device = c.device;
    ChannelState& state = c.state;
    Prompts& prompts = c.prompts;
    QPointer<QWidget> owner = c.owner;
    const bool started = c.runner.start<ProjectResult>(
        [&device, &state, file = localPath(path)](WorkProgress& progress) {
            return files::LoadProjectFile(device, state, file, progress);
        },
        [&device, &prompts, owner, path](ProjectResult result) {
            const Language language = languageOf(device.config());
            // reportLoadStopped comes before reportFailure, so a load stopped by silence or an
            // unplug gets the message saying how far it got instead of the plain no-answer text.
            if (reportLoadStopped(prompts, owner, language, result)) return;
            if (reportFailure(prompts, owner, language, path, result)) return;
            // The warnings come in a fixed order: missing sections, then the cut at 64, then the
            // loaded box, and only after all of them the restart.
            if (!result.missingSections.empty()) {
                prompts.message(owner,
                                textIn(texts::kLoadMissing, language)
                                    .arg(path, QString::fromStdString(
                                                   files::MissingSectionsText(result, language))),
                                QApplication::applicationName(), Prompts::Icon::Warning);
            }
            if (result.cut()) {
                prompts.message(owner, textIn(texts::kLoadCut, language).arg(result.boardsAsked),
                                QApplication::applicationName(), Prompts::Icon::Warning);
            }
            prompts.message(owner, textIn(texts::kLoaded, language),
                            textIn(texts::kLoadedCaption, language), Prompts::Icon::Information);
            // The restart brings the loaded set-up back through the reconnection.
            if (!files::FinishProjectLoad(device)) {
                prompts.message(owner, textIn(texts::kNotRestarted, language),
                                QApplication::applicationName(), Prompts::Icon::Warning);
            }
        });
    if (!started) busy(c);
}

// The old format: written for GUIROW x GUICOL boards, progress in the status
// bar, no message when it is done.
void saveLegacy(CommandContext& c) {
    const QString path = c.prompts.saveFileName(c.owner, textIn(texts::kSaveTitle, c.language),
                                                textIn(texts::kFilter, c.language), QString(),
                                                QStringLiteral("txt"));
    if (path.isEmpty()) return;
    CUSBChannel& device = c.device;
    Prompts& prompts = c.prompts;
    QPointer<QWidget> owner = c.owner;
    // The old format also needs GUIOVERD, which is read on the GUI thread together with the grid
    // size.
    const int overd = c.state.GUIOVERD.load();
    const int rows = c.state.GUIROW.load();
    const int cols = c.state.GUICOL.load();
    const bool started = c.runner.start<ProjectResult>(
        [&device, overd, rows, cols, file = localPath(path)](WorkProgress& progress) {
            return files::SaveLegacyFile(device, overd, rows, cols, file, progress);
        },
        [&device, &prompts, owner, path](ProjectResult result) {
            // Only failures are reported; a completed save shows no message, and the return value
            // is not needed.
            reportFailure(prompts, owner, languageOf(device.config()), path, result);
        });
    if (!started) busy(c);
}

}  // namespace

void registerFileCommands(CommandRegistry& registry) {
    // Save and Load use the default menu state; the old-format entry takes its enabled state from
    // the menu table.
    registry.add({ID_SAVE, saveProject, {}, {}});
    registry.add({ID_LOAD, loadProject, {}, {}});
    Command legacy{ID_SAVE_OLD_FORMAT, saveLegacy, {}, {}};
    legacy.menuStateFromTable = true;
    registry.add(legacy);
}

}  // namespace veltra
