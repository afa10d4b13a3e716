// Kinds "trust", "cfca", "iehomepage", "compatibility" and "service": Internet Explorer and
// Windows settings that online banking needs — the bank's sites in the trusted-sites zone,
// CFCA's certificates in the user's stores, no home-page lock, the bank's domains in
// compatibility view, given services running.
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

// Ok when the site maps to the trusted-sites zone; the fix adds (or moves) it there.
class CheckFixTrust : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

class CheckFixCFCA : public ICheckFix {
  public:
    // Failed at the first of the five certificates missing from its store.
    CheckStatus BeginCheck() override;
    // Imports the missing ones in order; the user's refusal of the root is Cancelled and
    // stops the import.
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
    // Ok while every site is shown in compatibility view, else when the list holds the domain;
    // the fix appends it.
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;

  private:
    bool allSites_ = false;
};

// Ok when the service is running; the fix starts it and waits.
class CheckFixService : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
