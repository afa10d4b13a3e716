// The page's settings: values of HKCU\Software\Quarvel\Norvale\Settings, integers as REG_DWORD
// and strings as REG_SZ, written and read the way the application framework's profile
// functions do.
#pragma once

#include "ui/variant.h"

namespace Quarvel {

// The registry key of the settings (below HKEY_CURRENT_USER).
inline constexpr char16_t kSettingsKey[] = u"Software\\Quarvel\\Norvale\\Settings";

// "save_settings": a1 the name (VT_BSTR), a2 the value (VT_I4 or VT_BSTR). Wrong types are
// reported in an error box and store nothing.
UI::Variant SaveSettings(const UI::Variant& name, const UI::Variant& value);
// "load_settings": a1 the name (VT_BSTR), a2 the default (VT_I4 or VT_BSTR); the stored value
// of the default's type, else the default. Wrong types: an error box and VT_EMPTY.
UI::Variant LoadSettings(const UI::Variant& name, const UI::Variant& fallback);

}  // namespace Quarvel
