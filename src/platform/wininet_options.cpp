/*
 * Answers WinINet option calls for the two options the header names, reading the proxy settings
 * from the user's Internet Explorer configuration. InternetQueryOptionW checks the handle and
 * option, then QueryPerConnection validates the caller's list, fetches the configuration once and
 * checks every option id before writing anything. It then fills each entry from that
 * configuration. Strings are copied into malloc'd memory so that GlobalFree, which calls free,
 * releases them. InternetSetOptionW accepts only the end of the browser session and does nothing
 * else.
 */
#include "platform/wininet_options.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/last_error.h"
#include "platform/internet_settings.h"

namespace Quarvel::Platform {

namespace {

// Sets the thread's last error and returns FALSE, so callers can return its result directly.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Copies the text with a terminating NUL into malloc'd memory; for example, u"proxy:80" takes 9
// char16_t. An absent setting yields null.
char16_t* AllocString(const std::optional<std::u16string>& text) {
    if (!text) return nullptr;
    auto* copy = static_cast<char16_t*>(std::malloc((text->size() + 1) * sizeof(char16_t)));
    if (copy == nullptr) return nullptr;
    std::copy(text->begin(), text->end(), copy);
    copy[text->size()] = u'\0';
    return copy;
}

// PROXY_TYPE_DIRECT is always set, and each configured setting adds its bit; for example, a proxy
// plus autoDetect gives 0x1|0x2|0x8 = 0xB.
DWORD ConnectionFlags(const IEProxyConfig& config) {
    DWORD flags = PROXY_TYPE_DIRECT;
    if (config.proxy) flags |= PROXY_TYPE_PROXY;
    if (config.autoConfigUrl) flags |= PROXY_TYPE_AUTO_PROXY_URL;
    if (config.autoDetect) flags |= PROXY_TYPE_AUTO_DETECT;
    return flags;
}

// Rejects a list whose dwSize, or whose caller-given length, differs from or falls short of the
// structure, and a list that asks for options through a null pointer.
BOOL QueryPerConnection(INTERNET_PER_CONN_OPTION_LISTW* list, DWORD* length) {
    if (list == nullptr || length == nullptr || *length < sizeof(*list) ||
        list->dwSize != sizeof(*list) || (list->dwOptionCount != 0 && list->pOptions == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    IEProxyConfig config;
    // A named connection skips the lookup, so every option is filled from a default-built config.
    if (list->pszConnection == nullptr || *list->pszConnection == u'\0') {
        // Returns FALSE before any entry is touched.
        if (!GetIEProxyConfigForCurrentUser(&config)) return FALSE;
    }
    // All ids are checked first, so a bad id at any index fails with no entry written and no
    // string allocated. dwOptionError receives that index; for example, it gets 1 for the list
    // {FLAGS, 9}.
    for (DWORD i = 0; i < list->dwOptionCount; ++i) {
        const DWORD option = list->pOptions[i].dwOption;
        if (option < INTERNET_PER_CONN_FLAGS || option > INTERNET_PER_CONN_AUTODISCOVERY_FLAGS) {
            list->dwOptionError = i;
            return Fail(ERROR_INVALID_PARAMETER);
        }
    }
    for (DWORD i = 0; i < list->dwOptionCount; ++i) {
        INTERNET_PER_CONN_OPTIONW& entry = list->pOptions[i];
        switch (entry.dwOption) {
            case INTERNET_PER_CONN_FLAGS:
                entry.Value.dwValue = ConnectionFlags(config);
                break;
            case INTERNET_PER_CONN_PROXY_SERVER:
                entry.Value.pszValue = AllocString(config.proxy);
                break;
            case INTERNET_PER_CONN_PROXY_BYPASS:
                entry.Value.pszValue = AllocString(config.proxyBypass);
                break;
            case INTERNET_PER_CONN_AUTOCONFIG_URL:
                entry.Value.pszValue = AllocString(config.autoConfigUrl);
                break;
            // Always reported as 0.
            case INTERNET_PER_CONN_AUTODISCOVERY_FLAGS:
                entry.Value.dwValue = 0;
                break;
        }
    }
    *length = sizeof(*list);
    return TRUE;
}

}  // namespace

// A non-null handle, or any other option, fails with ERROR_INTERNET_INVALID_OPTION before the
// buffer is looked at.
BOOL InternetQueryOptionW(void* internet, DWORD option, void* buffer, DWORD* bufferLength) {
    if (internet != nullptr || option != INTERNET_OPTION_PER_CONNECTION_OPTION) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    return QueryPerConnection(static_cast<INTERNET_PER_CONN_OPTION_LISTW*>(buffer), bufferLength);
}

// The buffer and its length are ignored; only the handle and option are checked.
BOOL InternetSetOptionW(void* internet, DWORD option, void*, DWORD) {
    if (internet != nullptr || option != INTERNET_OPTION_END_BROWSER_SESSION) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    return TRUE;
}

// Pairs with AllocString's malloc and always returns null.
void* GlobalFree(void* memory) {
    std::free(memory);
    return nullptr;
}

}  // namespace Quarvel::Platform
