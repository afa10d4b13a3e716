/*
 * Asks WinInet for one connection's per-connection proxy options and reports whether a fixed proxy
 * or an auto-config URL is switched on.
 */
#include "platform/wininet_options.h"
#include "system/network_diagnostics.h"

namespace Quarvel::System::Network {

using namespace Platform;

bool IsProxyConfigured(const char16_t* connection) {
    INTERNET_PER_CONN_OPTIONW options[5] = {};
    options[0].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[1].dwOption = INTERNET_PER_CONN_AUTODISCOVERY_FLAGS;
    options[2].dwOption = INTERNET_PER_CONN_FLAGS;
    options[3].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[4].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = connection;
    list.dwOptionCount = 5;
    list.pOptions = options;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return false;
    }
    // Entries 0, 3 and 4 are strings that the query allocates and the caller must free; the other
    // two entries are plain numbers.
    for (const int text : {0, 3, 4}) GlobalFree(options[text].Value.pszValue);
    return (options[2].Value.dwValue & (PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_PROXY_URL)) != 0;
}

}  // namespace Quarvel::System::Network
