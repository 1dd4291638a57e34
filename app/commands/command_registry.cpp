/*
 * Keeps the commands in a map keyed by identifier, so ids() comes out ascending and find is a
 * single lookup. add rejects identifiers that are not positive or are already registered, throwing
 * std::logic_error. enabled, checked and run each consult the command's optional functions, and
 * run applies the same enable test the menus show.
 */
#include "app/commands/command_registry.h"

#include <stdexcept>
#include <string>

namespace veltra {

void CommandRegistry::add(Command command) {
    if (command.id <= 0) {
        throw std::logic_error("command identifier " + std::to_string(command.id) +
                               " is not positive");
    }
    const int id = command.id;
    // The id is copied first because the command is moved into the map; on a duplicate, emplace
    // leaves the existing entry as it was.
    if (!commands_.emplace(id, std::move(command)).second) {
        throw std::logic_error("command " + std::to_string(id) + " is registered twice");
    }
}

const Command* CommandRegistry::find(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<int> CommandRegistry::ids() const {
    std::vector<int> out;
    out.reserve(commands_.size());
    for (const auto& [id, command] : commands_) out.push_back(id);
    return out;
}

std::optional<bool> CommandRegistry::enabled(int id, const CommandParameters& parameters) const {
    const Command* command = find(id);
    if (!command || command->menuStateFromTable) return std::nullopt;
    return command->enabled ? command->enabled(parameters) : true;
}

std::optional<bool> CommandRegistry::checked(int id, const CommandParameters& parameters) const {
    const Command* command = find(id);
    if (!command || !command->checked) return std::nullopt;
    return command->checked(parameters);
}

bool CommandRegistry::run(int id, CommandContext& context,
                          const CommandParameters& parameters) const {
    const Command* command = find(id);
    if (!command || !command->run) return false;
    // A command whose state comes from the menu table skips this test and runs whenever it is
    // dispatched.
    if (!command->menuStateFromTable && command->enabled && !command->enabled(parameters)) {
        return false;
    }
    command->run(context);
    return true;
}

}  // namespace veltra
