/*
 * Create returns a channel only when libcurl's global setup has run and both handles exist;
 * returning null destroys the half-built channel, and the destructor frees whichever handles were
 * made, detaching the easy handle from the multi handle first. UseTlsCache points the easy handle
 * at the cache's share object, or detaches it for a null cache, and keeps that cache alive.
 */
#include "network/curl_channel.h"

#include "network/curl_global.h"

namespace Quarvel::Network::detail {

std::unique_ptr<CurlChannel> CurlChannel::Create() {
    EnsureCurlGlobalInit();
    std::unique_ptr<CurlChannel> channel(new CurlChannel);
    channel->multi_ = curl_multi_init();
    channel->easy_ = curl_easy_init();
    if (channel->multi_ == nullptr || channel->easy_ == nullptr) return nullptr;
    return channel;
}

CurlChannel::~CurlChannel() {
    if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void CurlChannel::UseTlsCache(const std::shared_ptr<TlsSessionCache>& cache) {
    if (cache == cache_) return;
    curl_easy_setopt(easy_, CURLOPT_SHARE, cache ? cache->Share() : nullptr);
    cache_ = cache;
}

}  // namespace Quarvel::Network::detail
