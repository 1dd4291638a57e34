#pragma once
// Menu and context-menu commands as data: for each command identifier, what it
// does and whether it is enabled and checked, as functions of the connection's
// parameters. The main window builds its menus from the text tables
// (app/menu_table.h), asks the registry for every item's state when a menu
// drops down or the parameters change, and dispatches chosen items here.
//
// Each part of the program registers its commands with one call
// (registerWindowCommands in the main window, registerDialogCommands in
// dialogs/, and likewise files/ and tools/). Every identifier has one owner: a
// second registration of an identifier is an error at start-up.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "device/device_records.h"
#include "device/language.h"

namespace veltra {

struct CommandContext;

// What the enabled and checked states are computed from.
struct CommandParameters {
    bool connected = false;
    // The family named by the device type of this connection.
    DeviceFamily family = DeviceFamily::Unknown;
    // The device object's ConfigRecord cache as it stands.
    ConfigRecord config;
    // The tester's distributor offers the delay counter.
    bool delayCounterOffered = false;

    Language language() const { return languageOf(config); }
};

using CommandHandler = std::function<void(CommandContext&)>;
using CommandState = std::function<bool(const CommandParameters&)>;

struct Command {
    int id = 0;
    // Empty: the item is shown but does nothing (its work is not built yet).
    CommandHandler run;
    // Empty: enabled whenever its menu is.
    CommandState enabled;
    // Empty: the item carries no check mark.
    CommandState checked;
    // The menu item keeps the state the menu table gives it (enabled() gives
    // nothing), and the command runs whenever it is dispatched: for entries
    // the menu shows disabled whose command is still reachable by its id.
    bool menuStateFromTable = false;
};

class CommandRegistry {
public:
    // Throws std::logic_error for an identifier that is not positive or is
    // registered already.
    void add(Command command);

    const Command* find(int id) const;
    bool contains(int id) const { return find(id) != nullptr; }
    // Registered identifiers, ascending.
    std::vector<int> ids() const;

    // Nothing for an identifier nobody registered: the menu table's state holds.
    std::optional<bool> enabled(int id, const CommandParameters& parameters) const;
    // Nothing for an unregistered identifier or one without a check mark.
    std::optional<bool> checked(int id, const CommandParameters& parameters) const;

    // Runs the command when it is registered, has a handler and is enabled under
    // parameters (or keeps the menu table's state); returns whether it ran.
    bool run(int id, CommandContext& context, const CommandParameters& parameters) const;

private:
    std::map<int, Command> commands_;
};

}  // namespace veltra
