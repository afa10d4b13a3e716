// Kinds "host", "dns" and "url": the way from the PC to the bank's servers. "host" keeps the
// Windows hosts file free of lines that redirect the bank's names; "dns" requires that a name
// resolves only to the addresses the bank lists; "url" requires that a URL can be reached.
#pragma once

#include "assistant/engine/check_fix.h"
#include "assistant/engine/hosts_text.h"

namespace Quarvel::Assistant {

// The one object of the factory keeps the hosts text from a check run for the fix run that
// follows: a fix edits that text entry by entry and EndFix writes it back.
class CheckFixHost : public ICheckFix {
  public:
    // Reads %windir%\system32\drivers\etc\hosts (redirection off); Failed when unreadable.
    CheckStatus BeginCheck() override;
    // Failed when a line maps the entry's name.
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // Removes every such line from the text; Ok.
    CheckStatus Fix(Model::ConfigEntry& entry) override;
    // Writes the text back with the file's own line ends; writes nothing unless the last read
    // succeeded.
    CheckStatus EndFix() override;

  private:
    HostsText hosts_;
    bool loaded_ = false;
};

class CheckFixDns : public ICheckFix {
  public:
    // NotSupported while a proxy resolves names for the LAN connection; else Ok when the name
    // resolves and every address is one of the "ip" attribute's "|"-separated list.
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // The kind cannot fix.
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

class CheckFixUrl : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // The kind cannot fix.
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
