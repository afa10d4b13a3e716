// One curl easy handle and the multi handle that drives it. The multi handle keeps the
// connections the easy handle opened, so successive transfers on one channel reuse them.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "network/tls_session_cache.h"

namespace Quarvel::Network::detail {

class CurlChannel {
  public:
    // Null when curl cannot make the handles.
    static std::unique_ptr<CurlChannel> Create();
    ~CurlChannel();
    CurlChannel(const CurlChannel&) = delete;
    CurlChannel& operator=(const CurlChannel&) = delete;

    CURL* Easy() const { return easy_; }
    CURLM* Multi() const { return multi_; }
    // Attaches the easy handle to a session's TLS cache (again after the cache was replaced).
    void UseTlsCache(const std::shared_ptr<TlsSessionCache>& cache);

  private:
    CurlChannel() = default;

    std::shared_ptr<TlsSessionCache> cache_;  // outlives the easy handle attached to it
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
};

}  // namespace Quarvel::Network::detail
