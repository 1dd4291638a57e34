#pragma once
// The camera command of the Edit menu, registered with one call: every use
// opens a further camera window. The snapshot folder (the user's pictures
// folder, subfolder veltraconduct) and the snapshot numbering are one for
// the whole program run.

namespace veltra {

class CommandRegistry;

void registerCameraCommands(CommandRegistry& registry);

}  // namespace veltra
