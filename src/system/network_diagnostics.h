// Small network services for the connection, DNS and URL checks and the cache-clearing fixes.
// No state: every call asks the machine afresh.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::System::Network {

// InternetGetConnectedState: whether the machine is online; its connection flags go to *flags
// (may be null).
BOOL IsInternetConnected(DWORD* flags);

// InternetCheckConnectionW(url, FLAG_ICC_FORCE_CONNECTION, 0): a connection to the URL's host
// and port can be made.
BOOL CheckUrlConnection(std::u16string_view url);

// The IPv4 addresses (dotted text) a host name or dotted address resolves to, in the
// resolver's order; empty when nothing resolves.
std::vector<std::string> ResolveHost(const std::string& name);

// True when the connection's proxy flags hold PROXY_TYPE_PROXY (2) or
// PROXY_TYPE_AUTO_PROXY_URL (4); connection null means the LAN settings.
bool IsProxyConfigured(const char16_t* connection);

// Empties the SSL session cache (target null: all); true when it was emptied.
bool ClearSslCache(const char16_t* target);

// Bits: 1 history, 2 ordinary cache entries, 4 cookies. Always 0.
DWORD ClearIeCache(DWORD bits);

}  // namespace Quarvel::System::Network
