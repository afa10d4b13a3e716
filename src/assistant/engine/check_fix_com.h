// Kind "clsid": a browser control (an in-process COM server) that is registered, whose file
// has the required version and digests, and that the browser has not disabled.
//
// The machine has no COM runtime: the registration is what the registry holds under
// HKCR\CLSID\{clsid}\InprocServer32 (default value: the control's file), and Internet
// Explorer's disabled state is the DWORD "Flags" = 1 where Internet Explorer keeps it:
// HKCU\Software\Microsoft\Windows\CurrentVersion\Ext\Settings\{clsid}.
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

class CheckFixCOM : public ICheckFix {
  public:
    // Failed when not registered or the file is missing, Outdated for a wrong version or
    // digest, Disabled when the browser has it disabled, else Ok.
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // Re-enables a disabled control; cannot install one (NotSupported).
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
