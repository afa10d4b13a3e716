#include "assistant/base64_codec.h"

#include <openssl/evp.h>

#include <climits>

namespace Quarvel::Assistant {

std::string Base64Decode(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX / 2) return {};
    std::string decoded(text.size() * 2, '\0');
    const int produced = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                         reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<int>(text.size()));
    if (produced < 0) return {};
    // The padding is counted from the last character, so "=" followed by a line end counts
    // nothing and the decoded bytes keep the block decoder's zero filler.
    int padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
    // A text of only "=" decodes to fewer bytes than it has padding characters.
    if (padding >= produced) return {};
    decoded.resize(static_cast<std::size_t>(produced - padding));
    return decoded;
}

}  // namespace Quarvel::Assistant
