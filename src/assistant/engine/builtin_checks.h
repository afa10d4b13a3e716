// The checks that need no configuration: "level", "sslcache", "iecache", "firewall",
// "antivirus" and "winupdate". ("connection" needs the program's network state and page; the
// program runs it.)
#pragma once

#include <optional>
#include <string_view>

#include "assistant/engine/evaluate_check.h"

namespace Quarvel::Assistant {

// The check's truth value in that mode; nullopt when the name is not one of them.
std::optional<bool> RunBuiltInCheck(std::string_view name, CheckMode mode);

}  // namespace Quarvel::Assistant
