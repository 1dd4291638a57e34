/*
 * Registers the main window's own commands. Each registry entry pairs a command id with the action
 * it runs, an empty slot, and (except for Clear excess) a predicate that reads CommandParameters
 * to say whether the item is on. The buzzer and lamp items toggle one configuration flag through
 * the device. The language items rewrite the flag through switchLanguage, which restarts the
 * session only once the tester has stored the change.
 */
#include "app/window_commands.h"

#include <QWidget>
#include <cstdint>

#include "app/app_texts.h"
#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "engine/head_judgement.h"
#include "engine/tester_session.h"

namespace veltra {

namespace {

void toggleExcessIndication(CommandContext& c) {
    // Marks are cleared whether or not the toggle below is stored.
    ClearExcessMarks(c.state);
    std::uint8_t now = 0;
    const bool stored = c.device.EditConfig([&now](ConfigRecord& config) {
        // The new value comes from the configuration as read inside the edit: 0 becomes 1, and any
        // nonzero value becomes 0.
        now = config.guiOverd() == 0 ? 1 : 0;
        config.setGuiOverd(now);
    });
    // Without the tester's answer nothing was written: the grid keeps its state.
    if (stored) c.state.GUIOVERD.store(now);
}

void switchLanguage(CommandContext& c, Language language) {
    const bool stored = c.device.EditConfig([language](ConfigRecord& config) {
        config.setFlag(CONFIG_LANGUAGE_ENGLISH, language == Language::English);
    });
    // Without the tester's answer the language stays as it was.
    if (!stored) return;
    // The menus, panes and heads follow from the worker's reload.
    c.session.start(TesterSession::Start::Reload);
    if (c.owner) c.owner->window()->setWindowTitle(texts::titleConnected(language));
}

}  // namespace

void registerWindowCommands(CommandRegistry& registry) {
    // These factories return a closure for each item, capturing its flag or language by value, so
    // the registrations below stay one line each.
    auto configBit = [](ConfigFlag flag) {
        return [flag](CommandContext& c) { c.device.ToggleConfigFlag(flag); };
    };
    auto flagSet = [](ConfigFlag flag) {
        return [flag](const CommandParameters& p) { return p.config.flag(flag); };
    };
    auto language = [](Language language) {
        return [language](CommandContext& c) { switchLanguage(c, language); };
    };
    auto inLanguage = [](Language language) {
        return [language](const CommandParameters& p) { return p.language() == language; };
    };
    registry.add({ID_ENABLE_EXCESS, toggleExcessIndication, {}, [](const CommandParameters& p) {
                      return p.config.guiOverd() != 0;
                  }});
    registry.add({ID_CLEAR_EXCESS, [](CommandContext& c) { ClearExcessMarks(c.state); }, {}, {}});
    registry.add({ID_BUZZER_ENABLE, configBit(BUZZERENABLE), {}, flagSet(BUZZERENABLE)});
    registry.add({ID_BUZZER_INVERT, configBit(BUZZERINVERT), {}, flagSet(BUZZERINVERT)});
    registry.add({ID_LED_ENABLE, configBit(LEDENABLE), {}, flagSet(LEDENABLE)});
    registry.add({ID_LED_INVERT, configBit(LEDINVERT), {}, flagSet(LEDINVERT)});
    registry.add({ID_CHINESE, language(Language::Chinese), {}, inLanguage(Language::Chinese)});
    registry.add({ID_ENGLISH, language(Language::English), {}, inLanguage(Language::English)});
}

}  // namespace veltra
