#pragma once
// The File menu's commands, registered with one call: Save and Load of the
// project file, and the legacy file's writer. The legacy entries stay as the
// menu table has them (disabled); the writer still runs when its command
// reaches the window.

namespace veltra {

class CommandRegistry;

void registerFileCommands(CommandRegistry& registry);

}  // namespace veltra
