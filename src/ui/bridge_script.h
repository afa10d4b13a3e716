// The page side of the loopback bridge: the script that defines window.external.
#pragma once

#include <string_view>

namespace Quarvel::UI {

std::string_view BridgeScript();

}  // namespace Quarvel::UI
