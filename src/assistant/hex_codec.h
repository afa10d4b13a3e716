// Hex text of binary registry values and digests.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::Assistant {

// Two characters per byte, either case; decoding stops at the first pair that is not hex,
// and a single character left at the end is ignored.
std::string HexDecode(std::string_view text);
// Two lower-case hex digits per byte.
std::string HexEncode(std::string_view bytes);

}  // namespace Quarvel::Assistant
