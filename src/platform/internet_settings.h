// The user's Internet Explorer proxy settings, kept where Windows keeps them:
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings (ProxyEnable,
// ProxyServer, ProxyOverride, AutoConfigURL, AutoDetect).
#pragma once

#include <optional>
#include <string>

#include "common/win32_types.h"

namespace Quarvel::Platform {

struct IEProxyConfig {
    bool autoDetect = false;
    std::optional<std::u16string> autoConfigUrl;
    std::optional<std::u16string> proxy;        // present only while ProxyEnable is non-zero
    std::optional<std::u16string> proxyBypass;  // likewise
};

// WinHttpGetIEProxyConfigForCurrentUser: FALSE with the last error when the settings
// cannot be read; a user without settings gets an empty configuration and TRUE.
BOOL GetIEProxyConfigForCurrentUser(IEProxyConfig* config);

}  // namespace Quarvel::Platform
