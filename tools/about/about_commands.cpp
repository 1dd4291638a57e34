#include "tools/about/about_commands.h"

#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "tools/about/about_dlg.h"
#include "tools/about/copyright_dlg.h"
#include "tools/about/user_about_dlg.h"

namespace veltra {

namespace {

// One read of register 254 for the distributor code; the firmware information
// is the device object's cache, not read again. Without an answer the code
// is empty and the maker's logo shows: no other command's reply is taken
// for it.
void aboutBox(CommandContext& c) {
    std::string code;
    if (const std::optional<RegisterBytes> bytes = c.device.TryReadRegister(kRegIdentity)) {
        code = IdentityRecord{*bytes}.distributorCode();
    }
    CUserAboutDlg dialog(c.device.firmwareInfo(), code, c.language, about::programVersion(),
                         c.owner);
    dialog.exec();
}

}  // namespace

void registerAboutCommands(CommandRegistry& registry) {
    registry.add({ID_ABOUT, aboutBox, {}, {}});
    registry.add({ID_ABOUT_BOX,
                  [](CommandContext& c) {
                      CAboutDlg dialog(c.owner);
                      dialog.exec();
                  },
                  {},
                  {}});
    // The certificate's item hides by a flag of the configuration.
    registry.add({ID_COPYRIGHT,
                  [](CommandContext& c) {
                      CCopyrightDlg dialog(c.owner);
                      dialog.exec();
                  },
                  [](const CommandParameters& p) { return !p.config.flag(CONFIG_NO_CERTIFICATE); },
                  {}});
}

}  // namespace veltra
