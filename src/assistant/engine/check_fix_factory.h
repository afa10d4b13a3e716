// The kinds by name ("registry", "clsid", "file", "host", "dns", "trust", "cfca", "url",
// "iehomepage", "compatibility", "service", "install", "uninstall"): one object of each,
// built on the first lookup and destroyed at process exit. The first lookup must not race
// with another.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

// The object for exactly this name, or null.
ICheckFix* GetCheckFix(std::string_view name);

// Puts kind under name, destroying the object that the name held first.
void RegisterCheckFix(const std::string& name, std::unique_ptr<ICheckFix> kind);

}  // namespace Quarvel::Assistant
