// A registry key as reg.exe and .reg files name it: "HKLM\Software\X" or
// "HKEY_LOCAL_MACHINE\Software\X".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry_api.h"

namespace Quarvel::MachineTool {

struct KeyPath {
    Platform::HKEY root = nullptr;
    std::string rootName;  // the long name, "HKEY_LOCAL_MACHINE"
    std::string subKey;    // below the root, without leading or trailing backslashes

    std::string Display() const { return subKey.empty() ? rootName : rootName + "\\" + subKey; }
    KeyPath Child(std::string_view name) const;
};

// Nothing for an unknown root.
std::optional<KeyPath> ParseKeyPath(std::string_view text);

// Deletes the key with everything below it, in the given registry view.
LONG DeleteKeyTree(const KeyPath& path, Platform::REGSAM view);

}  // namespace Quarvel::MachineTool
