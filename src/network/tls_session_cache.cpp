/*
 * Builds a curl share object that keeps TLS sessions for resumption, and serializes curl's use of
 * it with one mutex per cache. Create initializes curl globally, then configures the share with
 * the static Lock and Unlock callbacks, whose user data is the cache itself. The destructor
 * releases the share.
 */
#include "network/tls_session_cache.h"

#include "network/curl_global.h"

namespace Quarvel::Network::detail {

std::shared_ptr<TlsSessionCache> TlsSessionCache::Create() {
    EnsureCurlGlobalInit();
    std::shared_ptr<TlsSessionCache> cache(new TlsSessionCache);
    cache->share_ = curl_share_init();
    // The half-built cache is released here; share_ is null, so the destructor skips cleanup.
    if (cache->share_ == nullptr) return nullptr;
    curl_share_setopt(cache->share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(cache->share_, CURLSHOPT_LOCKFUNC, &TlsSessionCache::Lock);
    curl_share_setopt(cache->share_, CURLSHOPT_UNLOCKFUNC, &TlsSessionCache::Unlock);
    curl_share_setopt(cache->share_, CURLSHOPT_USERDATA, cache.get());
    return cache;
}

TlsSessionCache::~TlsSessionCache() {
    if (share_ != nullptr) curl_share_cleanup(share_);
}

void TlsSessionCache::Lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<TlsSessionCache*>(self)->mutex_.lock();
}

void TlsSessionCache::Unlock(CURL*, curl_lock_data, void* self) {
    static_cast<TlsSessionCache*>(self)->mutex_.unlock();
}

}  // namespace Quarvel::Network::detail
