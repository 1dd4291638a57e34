#pragma once
// The Help menu's about box, short about box and certificate, registered with
// one call. The short about box is the window system menu's on other systems;
// X11 windows have none, so the Help menu offers it.

namespace veltra {

class CommandRegistry;

void registerAboutCommands(CommandRegistry& registry);

}  // namespace veltra
