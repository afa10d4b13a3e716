/*
 * Clears the singleton model, obtains the bytes from a file or by download, and parses them. For
 * downloads it can also fall back to, or refresh, a hidden system cache copy. For URLs the root
 * attribute base is set first, so relative texts resolve against the configuration's folder.
 */
#include "assistant/configuration_loader.h"

#include <string>

#include "assistant/configuration_cache.h"
#include "assistant/configuration_parser.h"
#include "assistant/item_configuration.h"
#include "common/feature_switches.h"
#include "common/text_convert.h"
#include "network/download_service.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"

namespace Quarvel::Assistant {
namespace {

constexpr DWORD kCacheAttributes =
    Platform::FILE_ATTRIBUTE_HIDDEN | Platform::FILE_ATTRIBUTE_SYSTEM;

// The configuration URL up to and including its last "/".
std::string BaseOf(std::u16string_view url) {
    std::string base = Utf16ToAnsi(url);
    if (const auto slash = base.rfind('/'); slash != std::string::npos) base.resize(slash + 1);
    return base;
}

}  // namespace

HRESULT LoadConfiguration(std::u16string_view source) {
    auto& model = Model::ItemConfiguration::Instance();
    model.Clear();

    std::string bytes;
    HRESULT hr = S_OK;
    bool fromCache = false;
    if (!StartsWithNoCase(source, u"http")) {
        hr = Network::ReadFileToString(source, bytes, Platform::FILE_ATTRIBUTE_NORMAL);
    } else {
        hr = Network::DownloadToString(source, bytes);
        // Set before parsing. A non-empty base attribute on the document root later replaces it,
        // because Insert overwrites.
        model.rootAttributes.Insert("base", BaseOf(source));
        if (GetFeatureSwitch(kSwitchCachedConfiguration) != 0) {
            if (Failed(hr)) {
                // When the download fails, the cached copy is read instead. hr then reflects that
                // read, and fromCache turns a successful parse into the result 1.
                hr = Network::ReadFileToString(GetCachePath(source), bytes, kCacheAttributes);
                fromCache = true;
            } else if (!bytes.empty()) {
                // An exchange that ended with an HTTP error status completes with no body;
                // that must not replace the last good copy.
                Network::WriteStringToFile(GetCachePath(source), bytes, kCacheAttributes);
            }
        }
    }
    if (Failed(hr)) return hr;
    if (!ParseConfiguration(bytes)) return E_FAIL;
    return fromCache ? 1 : 0;
}

}  // namespace Quarvel::Assistant
