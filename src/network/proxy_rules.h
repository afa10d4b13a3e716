// WinHTTP's proxy settings as Internet Explorer writes them, and the proxy they pick for one
// request: a proxy list ("host:port" or "http=host:port;https=host:port") and a bypass list
// ("<local>;*.example.com;10.*"), evaluated here rather than handed to curl, whose no-proxy
// syntax knows neither wildcards nor <local>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "network/winhttp_types.h"

namespace Quarvel::Network::detail {

struct ProxySetting {
    DWORD accessType = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    std::u16string proxy;
    std::u16string bypass;
};

// The curl proxy URL ("http://host:port") for a request to host and port, or empty for a
// direct connection (no named proxy, no entry for the scheme, or the host is bypassed).
std::string CurlProxyFor(const ProxySetting& setting, bool secure, std::string_view host,
                         std::uint16_t port);

// Whether the bypass list names host (and port) for a request of that scheme.
bool ProxyBypassed(std::u16string_view bypass, bool secure, std::string_view host,
                   std::uint16_t port);

}  // namespace Quarvel::Network::detail
