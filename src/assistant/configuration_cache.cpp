/*
 * Derives the cache file of a configuration URL from the shell's Internet cache folder and the MD5
 * digest of the URL's UTF-8 text.
 */
#include "assistant/configuration_cache.h"

#include "common/text_convert.h"
#include "network/file_helpers.h"
#include "platform/environment.h"
#include "platform/file_api.h"

namespace Quarvel::Assistant {

std::u16string GetCachePath(std::u16string_view url) {
    std::u16string path;
    if (!Platform::SHGetSpecialFolderPathW(&path, Platform::CSIDL_INTERNET_CACHE, TRUE)) {
        return {};
    }
    // A failure to digest or to append yields the empty path rather than a partial one.
    const std::string name = Network::DigestString(Utf16ToUtf8(url), Network::kDigestMd5);
    if (name.empty() || !Platform::PathAppendW(path, u"Content.IE5") ||
        !Platform::PathAppendW(path, Utf8ToUtf16(name + ".mdc"))) {
        return {};
    }
    return path;
}

}  // namespace Quarvel::Assistant
