// Decoding of the Base64 transfer text of the protected configuration.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::Assistant {

// Decodes the whole text as one block; empty on failure. The length is the block decoder's
// 3 bytes per 4 characters less one for each "=" at the very end of the text.
std::string Base64Decode(std::string_view text);

}  // namespace Quarvel::Assistant
