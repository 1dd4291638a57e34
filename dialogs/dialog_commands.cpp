#include "dialogs/dialog_commands.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "app/commands/device_work_runner.h"
#include "app/commands/language_text.h"
#include "app/prompts.h"
#include "device/command_transfers.h"
#include "dialogs/delay_counter_dlg.h"
#include "dialogs/expand_dlg.h"
#include "dialogs/expand_texts.h"
#include "dialogs/one_key_setting.h"
#include "dialogs/setting_dlg.h"

namespace veltra {

namespace {

// The one-key setting writes many memory pages on a multi-board tester: it runs
// on the runner, and while it runs the acquisition keeps the grid's values, so
// its board selections disturb no reading. The message comes on the GUI thread
// after the worker has ended.
void oneKeySetting(CommandContext& c) {
    CUSBChannel& device = c.device;
    ChannelState& state = c.state;
    RawDataHold& hold = c.rawDataHold;
    Prompts& prompts = c.prompts;
    QPointer<QWidget> owner = c.owner;
    const bool started = c.runner.start<OneKeyResult>(
        [&device, &state, &hold](WorkProgress& progress) {
            const RawDataHold::Guard held = hold.hold();
            return RunOneKeySetting(device, state, progress);
        },
        [&device, &prompts, owner](OneKeyResult result) {
            if (result.unsent()) {
                const MappingEntry& e = result.heads.back().mapping;
                const bool single = result.family == DeviceFamily::SingleBoard;
                prompts.message(owner,
                                textIn(kOneKeyNotSent, languageOf(device.config()))
                                    .arg(single ? 0 : e.ROW)
                                    .arg(single ? 0 : e.COL),
                                QApplication::applicationName(), Prompts::Icon::Warning);
                return;
            }
            if (!result.completed()) return;
            prompts.message(owner, textIn(kOneKeyCompleted, languageOf(device.config())),
                            QApplication::applicationName(), Prompts::Icon::Warning);
        });
    if (!started) {
        prompts.message(owner, textIn(kDeviceWorkBusy, c.language), QApplication::applicationName(),
                        Prompts::Icon::Warning);
    }
}

// The baseline setting of one head: Edit > Setting for head (0, 0), the
// grid's context menu for the head under the mouse. After OK the program's
// copy of the head is reloaded from the tester; only the context menu's
// reload takes the Pearson settings (and serves the multi-board family).
void baselineSetting(CommandContext& c, bool fromContextMenu) {
    const DeviceFamily family = c.device.ReadFamily();
    const int row = fromContextMenu ? c.row : 0;
    const int col = fromContextMenu ? c.col : 0;
    CSettingDlg dialog(c, family, row, col, c.owner);
    if (dialog.exec() != QDialog::Accepted || !dialog.commitResult()) return;
    setting::reloadHeadAfterSetting(c.device, c.state, family, row, col, fromContextMenu,
                                    *dialog.commitResult());
}

// Expand board > Setting: after OK the grid takes the new layout and the
// tester restarts; its arrival reloads every head through the layout load.
void expandSetting(CommandContext& c) {
    CExpandDlg dialog(c, c.owner);
    if (dialog.exec() != QDialog::Accepted) return;
    c.device.LoadConfig();
    const ConfigRecord config = c.device.config();
    // The records are 8 x 8: a ninth row or column has none to show.
    c.state.GUICOL.store(std::min<int>(config.expandBoardCol(), kMaxHeadCols));
    c.state.GUIROW.store(std::min<int>(config.expandBoardRow(), kMaxHeadRows));
    c.device.ReadMappingTable();
    RestartDeviceCommand(c.device);
}

// Edit > DelayCounter: the tester's setting as read when it opens; without
// an answer there is nothing true to show.
void delayCounter(CommandContext& c) {
    const std::optional<delay_counter::Setting> setting = delay_counter::Read(c.device);
    if (!setting) {
        c.prompts.message(c.owner, textIn(expand_texts::kNoAnswerRead, c.language),
                          QApplication::applicationName(), Prompts::Icon::Warning);
        return;
    }
    CDelayCounterDlg dialog(c, *setting, c.owner);
    dialog.exec();
}

bool singleBoard(const CommandParameters& p) { return p.family == DeviceFamily::SingleBoard; }
bool multiBoard(const CommandParameters& p) { return p.family == DeviceFamily::MultiBoard; }

}  // namespace

void registerDialogCommands(CommandRegistry& registry) {
    // The setting, expansion board and delay counter dialogs join here.
    registry.add(
        {ID_SETTING, [](CommandContext& c) { baselineSetting(c, false); }, singleBoard, {}});
    registry.add({ID_CONTEXT_SETTING, [](CommandContext& c) { baselineSetting(c, true); }, {}, {}});
    registry.add({ID_ONE_KEY_SETTING, oneKeySetting, {}, {}});
    registry.add({ID_EXPAND_SETTING, expandSetting, multiBoard, {}});
    registry.add({ID_DELAY_COUNTER,
                  delayCounter,
                  [](const CommandParameters& p) { return p.delayCounterOffered; },
                  {}});
}

}  // namespace veltra
