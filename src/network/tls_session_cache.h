// The TLS session cache of one WinHTTP session: a curl share object that the session's easy
// handles attach to, so that a new connection can resume an earlier TLS session.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace Quarvel::Network::detail {

class TlsSessionCache {
  public:
    // Null when curl cannot make a share object.
    static std::shared_ptr<TlsSessionCache> Create();
    ~TlsSessionCache();
    TlsSessionCache(const TlsSessionCache&) = delete;
    TlsSessionCache& operator=(const TlsSessionCache&) = delete;

    CURLSH* Share() const { return share_; }

  private:
    TlsSessionCache() = default;
    static void Lock(CURL*, curl_lock_data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data, void* self);

    CURLSH* share_ = nullptr;
    std::mutex mutex_;
};

}  // namespace Quarvel::Network::detail
