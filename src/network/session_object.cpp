/*
 * Turns WinHTTP option buffers into session state and keeps that state behind the session's mutex.
 * SetOption decodes the proxy and proxy-credential buffers through the two free readers and passes
 * every other option to InternetObject. The getters return copies taken under the same lock.
 * EmptyTlsCache swaps in a fresh shared cache, and holders of the old one keep it alive until they
 * drop it.
 */
#include "network/session_object.h"

#include <cstring>

namespace Quarvel::Network::detail {

DWORD ProxySettingFromOption(const void* buffer, DWORD length, ProxySetting* setting) {
    // The buffer must be exactly one WINHTTP_PROXY_INFO; any shorter or longer length is rejected
    // before anything is read.
    if (buffer == nullptr || length != sizeof(WINHTTP_PROXY_INFO)) return ERROR_INVALID_PARAMETER;
    WINHTTP_PROXY_INFO info;
    std::memcpy(&info, buffer, sizeof(info));
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
        info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY &&
        info.dwAccessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY) {
        return ERROR_INVALID_PARAMETER;
    }
    // A named proxy needs a server list; the other two access types may leave it null.
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    setting->accessType = info.dwAccessType;
    // Null strings become empty ones, so readers of the stored setting do not meet a null here.
    setting->proxy = info.lpszProxy != nullptr ? info.lpszProxy : u"";
    setting->bypass = info.lpszProxyBypass != nullptr ? info.lpszProxyBypass : u"";
    return ERROR_SUCCESS;
}

DWORD TextFromOption(const void* buffer, DWORD length, std::u16string* text) {
    // The length counts char16_t units with no terminator, so u"bob" comes with length 3; a null
    // buffer is accepted only with length 0, which empties the text.
    if (buffer == nullptr && length != 0) return ERROR_INVALID_PARAMETER;
    if (length == 0) {
        text->clear();
    } else {
        text->assign(static_cast<const char16_t*>(buffer), length);
    }
    return ERROR_SUCCESS;
}

SessionObject::SessionObject(std::string userAgent, ProxySetting proxy,
                             std::shared_ptr<TlsSessionCache> tlsCache)
    : InternetObject(Timeouts{}),
      userAgent_(std::move(userAgent)),
      proxy_(std::move(proxy)),
      tlsCache_(std::move(tlsCache)) {}

DWORD SessionObject::SetOption(DWORD option, const void* buffer, DWORD length) {
    std::lock_guard lock(mutex_);
    switch (option) {
        case WINHTTP_OPTION_PROXY:
            return ProxySettingFromOption(buffer, length, &proxy_);
        case WINHTTP_OPTION_PROXY_USERNAME:
            return TextFromOption(buffer, length, &proxyUserName_);
        case WINHTTP_OPTION_PROXY_PASSWORD:
            return TextFromOption(buffer, length, &proxyPassword_);
        default:
            return InternetObject::SetOption(option, buffer, length);
    }
}

ProxySetting SessionObject::Proxy() const {
    std::lock_guard lock(mutex_);
    return proxy_;
}

std::u16string SessionObject::ProxyUserName() const {
    std::lock_guard lock(mutex_);
    return proxyUserName_;
}

std::u16string SessionObject::ProxyPassword() const {
    std::lock_guard lock(mutex_);
    return proxyPassword_;
}

std::shared_ptr<TlsSessionCache> SessionObject::TlsCache() const {
    std::lock_guard lock(mutex_);
    return tlsCache_;
}

bool SessionObject::EmptyTlsCache() {
    // The new cache is made before the lock is taken, and a failure returns early, so the old
    // cache stays in place.
    std::shared_ptr<TlsSessionCache> fresh = TlsSessionCache::Create();
    if (!fresh) return false;
    std::lock_guard lock(mutex_);
    // Channels still attached to the old cache let go of it when they next start a transfer.
    tlsCache_ = std::move(fresh);
    return true;
}

}  // namespace Quarvel::Network::detail
