// Writes a registry value only where it already exists with the given type: a policy value
// that the machine does not hold is never created.
#pragma once

#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Assistant {

// root: "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS",
// "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA" or "HKEY_CURRENT_USER_LOCAL_SETTINGS", exactly.
// True when the value existed with that type and was overwritten with the length it had.
bool SetRegistryValueIfDword(std::string_view root, std::string_view path, std::string_view name,
                             DWORD type, const void* data);

}  // namespace Quarvel::Assistant
