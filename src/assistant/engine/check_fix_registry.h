// Kind "registry": registry values that must hold the data the bank requires, provided that
// the registry editing tools are not locked by policy.
//
// Entry: text "ROOT\path" (HKLM, HKCU, HKCR or their long names, any case; anything else is
// HKCU), "type" reg_dword / reg_sz / reg_binary (any other asks only that the value exists),
// "name", "value" (decimal, text or hex), "mask" (reg_dword: the bits compared and written),
// "bit" = "64" for the 64-bit view.
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

class CheckFixRegistry : public ICheckFix {
  public:
    // Failed while HKCU\...\Policies\System "Disableregistrytools" is non-zero.
    CheckStatus BeginCheck() override;
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // Removes "Disableregistrytools" when it is non-zero.
    CheckStatus BeginFix() override;
    // Writes what does not match; never a value that exists with another type.
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
