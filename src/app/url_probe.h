// The reachability probe of a URL with a time-out.
#pragma once

#include <cstdint>
#include <string_view>

namespace Quarvel {

// 1 when a GET of the URL completed within timeoutMs (with any HTTP status), else 0.
// The transfer runs on a thread of its own with an agent of its own: a probe that times out
// is abandoned and finishes into its own state, never touching the shared agent.
std::int32_t ProbeUrl(std::u16string_view url, std::uint32_t timeoutMs);

}  // namespace Quarvel
