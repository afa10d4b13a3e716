// The object behind a WinHTTP session handle: the agent name, the proxy setting, the
// time-outs handed down to its connections, its TLS session cache and its auto-proxy outcomes.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "network/auto_proxy.h"
#include "network/internet_object.h"
#include "network/proxy_rules.h"
#include "network/tls_session_cache.h"

namespace Quarvel::Network::detail {

class SessionObject : public InternetObject {
  public:
    SessionObject(std::string userAgent, ProxySetting proxy,
                  std::shared_ptr<TlsSessionCache> tlsCache);

    DWORD SetOption(DWORD option, const void* buffer, DWORD length) override;

    const std::string& UserAgent() const { return userAgent_; }
    ProxySetting Proxy() const;
    std::u16string ProxyUserName() const;
    std::u16string ProxyPassword() const;
    std::shared_ptr<TlsSessionCache> TlsCache() const;
    // False when curl cannot make a new share object (the old cache then stays).
    bool EmptyTlsCache();
    AutoProxyResolver& AutoProxy() { return autoProxy_; }

  private:
    const std::string userAgent_;
    mutable std::mutex mutex_;
    ProxySetting proxy_;
    std::u16string proxyUserName_;
    std::u16string proxyPassword_;
    std::shared_ptr<TlsSessionCache> tlsCache_;
    AutoProxyResolver autoProxy_;
};

// Reads a WINHTTP_PROXY_INFO option buffer into a setting; a Win32 code.
DWORD ProxySettingFromOption(const void* buffer, DWORD length, ProxySetting* setting);
// Reads a text option buffer (length in characters).
DWORD TextFromOption(const void* buffer, DWORD length, std::u16string* text);

}  // namespace Quarvel::Network::detail
