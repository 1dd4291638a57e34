#pragma once
// The main window's own commands, registered with one call: Edit > Enable and
// Clear excess indication, the buzzer's and the lamps' flags, and the language.
// The flags and the language are the tester's (its configuration register):
// each is a read-modify-write that changes nothing when the read went unanswered.

namespace veltra {

class CommandRegistry;

void registerWindowCommands(CommandRegistry& registry);

}  // namespace veltra
