#pragma once
// The commands of the configuration dialogs, registered with one call: Edit >
// Setting, the context menu's Setting and One Key Setting, Expand board >
// Setting and the delay counter, each with its enabled state.

namespace veltra {

class CommandRegistry;

void registerDialogCommands(CommandRegistry& registry);

}  // namespace veltra
