// Kinds "trust", "cfca", "iehomepage", "compatibility" and "service": Internet Explorer and
// Windows settings that online banking needs. What needs only the registry is done here (the
// home-page policy, the all-sites compatibility mode); what needs the zone manager, the
// certificate stores, the compatibility-view list or the service manager answers NotSupported,
// never a result it did not establish.
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

class CheckFixTrust : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

class CheckFixCFCA : public ICheckFix {
  public:
    CheckStatus BeginCheck() override;
    CheckStatus BeginFix() override;
    // The group has no entries: NotSupported.
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

// HKCU\SOFTWARE\Policies\Microsoft\Internet Explorer\Control Panel, DWORD "Homepage": non-zero
// locks the browser's home page.
class CheckFixIEHomepage : public ICheckFix {
  public:
    // Failed while the home page is locked.
    CheckStatus BeginCheck() override;
    // Removes the lock.
    CheckStatus BeginFix() override;
    // The group has no entries: NotSupported.
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

class CheckFixCompatibilityView : public ICheckFix {
  public:
    // Reads "AllSitesCompatibilityMode" (the user's value, else the machine's); always Ok.
    CheckStatus BeginCheck() override;
    // Ok while every site is shown in compatibility view.
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;

  private:
    bool allSites_ = false;
};

class CheckFixService : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
