// Kind "uninstall": the uninstaller of an item. Its check always passes; its fix runs it.
//
// Entry: "type" "cmd" (the text is a command line, environment variables allowed) or "regid"
// (the text names a key under SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall whose
// "UninstallString" is the command line, looked for below HKLM, then below HKCU), "bit" = "64"
// for the 64-bit registry view and no file-system redirection while it runs.
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

class ItemUninstall : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // Ok once the uninstaller ran, whatever its exit code; Failed without a command.
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
