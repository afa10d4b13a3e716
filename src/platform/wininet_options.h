// WinINet's option calls on the machine, for the options the probes use: the per-connection
// proxy settings (from the user's Internet Explorer settings) and the end of the browser
// session. Strings handed out are released with GlobalFree.
#pragma once

#include "common/win32_types.h"

namespace Quarvel::Platform {

inline constexpr DWORD INTERNET_OPTION_END_BROWSER_SESSION = 42;
inline constexpr DWORD INTERNET_OPTION_PER_CONNECTION_OPTION = 75;

inline constexpr DWORD INTERNET_PER_CONN_FLAGS = 1;
inline constexpr DWORD INTERNET_PER_CONN_PROXY_SERVER = 2;
inline constexpr DWORD INTERNET_PER_CONN_PROXY_BYPASS = 3;
inline constexpr DWORD INTERNET_PER_CONN_AUTOCONFIG_URL = 4;
inline constexpr DWORD INTERNET_PER_CONN_AUTODISCOVERY_FLAGS = 5;

inline constexpr DWORD PROXY_TYPE_DIRECT = 0x1;
inline constexpr DWORD PROXY_TYPE_PROXY = 0x2;
inline constexpr DWORD PROXY_TYPE_AUTO_PROXY_URL = 0x4;
inline constexpr DWORD PROXY_TYPE_AUTO_DETECT = 0x8;

inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;

struct INTERNET_PER_CONN_OPTIONW {
    DWORD dwOption;
    union {
        DWORD dwValue;
        char16_t* pszValue;
    } Value;
};

// dwSize is sizeof(INTERNET_PER_CONN_OPTION_LISTW); pszConnection null means the LAN settings.
struct INTERNET_PER_CONN_OPTION_LISTW {
    DWORD dwSize;
    const char16_t* pszConnection;
    DWORD dwOptionCount;
    DWORD dwOptionError;
    INTERNET_PER_CONN_OPTIONW* pOptions;
};

// Only INTERNET_OPTION_PER_CONNECTION_OPTION on no handle. The LAN settings are the user's;
// a named (dial-up or VPN) connection has none of its own on the machine and reads as direct.
// An option the list does not know fails with ERROR_INVALID_PARAMETER and its index in
// dwOptionError.
BOOL InternetQueryOptionW(void* internet, DWORD option, void* buffer, DWORD* bufferLength);
// Only INTERNET_OPTION_END_BROWSER_SESSION on no handle: the machine keeps no state for a
// browser session (session cookies, credentials), so there is nothing to drop.
BOOL InternetSetOptionW(void* internet, DWORD option, void* buffer, DWORD bufferLength);

void* GlobalFree(void* memory);

}  // namespace Quarvel::Platform
