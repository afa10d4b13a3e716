// Kinds "host", "dns" and "url": entries about name resolution and reachability. Their checks
// need the hosts-file, DNS and connection probes of the network diagnostics, which this engine
// does not have yet: every slot that needs them answers NotSupported, never a result it did
// not establish.
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

class CheckFixHost : public ICheckFix {
  public:
    CheckStatus BeginCheck() override;
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;
    CheckStatus EndFix() override;
};

class CheckFixDns : public ICheckFix {
  public:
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
