// Kind "install": the installer program of an item. Its check always passes; its fix
// downloads the installer when it is not already in the download folder intact, and runs it.
//
// Entry: text the installer's URL (absolute or relative to the document's base), "md5" and
// "sha1" its digest (at least one), "command" a command line to run instead of the installer
// ("%1" standing for its path), "parameter" the installer's arguments without a command,
// "condition" (read, without effect).
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

class ItemInstall : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // Failed without a digest, when the download fails, or when the installer does not match
    // its digest (a downloaded one is then removed and never run). Ok once the installer ran,
    // whatever its exit code.
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
