/*
 * Implements the WinHTTP flat functions on top of handle-registered objects. Each function finds
 * its object by handle and type through FindHandleOf, checks the arguments it supports, and
 * forwards to SessionObject, ConnectObject or RequestObject. Result turns the Win32 code they
 * return into a BOOL plus last error. WinHttpOpen gives each session its own TLS cache, connect
 * and request objects are built with their parent object, and strings handed back to callers come
 * from GlobalAllocString for release with GlobalFree.
 */
#include "network/winhttp_api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "network/connect_object.h"
#include "network/request_object.h"
#include "network/session_object.h"
#include "platform/internet_settings.h"

namespace Quarvel::Network {

using detail::ConnectObject;
using detail::FindHandleOf;
using detail::RequestObject;
using detail::SessionObject;

namespace {

BOOL Result(DWORD error) {
    // ERROR_SUCCESS gives TRUE and leaves the last error untouched; any other code is stored as
    // the last error and FALSE is returned.
    if (error == ERROR_SUCCESS) return TRUE;
    SetLastError(error);
    return FALSE;
}

std::u16string_view TextOf(LPCWSTR text) {
    // A null pointer becomes an empty view, so callers treat null and empty text alike.
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// The request target as sent: UTF-8, with what may not stand in a URL percent-escaped.
std::string EscapeObjectName(std::u16string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // A name without a leading slash gets one, so an empty or null name becomes "/".
    std::string escaped = name.empty() || name.front() != u'/' ? "/" : "";
    for (const char c : Utf16ToUtf8(name)) {
        const auto byte = static_cast<unsigned char>(c);
        // UTF-8 bytes are tested one at a time. Controls, space, DEL, non-ASCII and the listed
        // delimiters become %XX in uppercase hex, so "a b" gives "/a%20b" and é, UTF-8 C3 A9,
        // gives "/%C3%A9".
        if (byte <= 0x20 || byte >= 0x7F || std::strchr("\"<>\\^`{|}#", c) != nullptr) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// CRLF-separated header lines (a length of -1 stands for a terminated text).
std::vector<std::string> HeaderLines(LPCWSTR headers, DWORD length) {
    std::vector<std::string> lines;
    if (headers == nullptr || length == 0) return lines;
    // A length of -1 reads up to the terminator; any other length counts characters.
    const std::u16string_view text = length == static_cast<DWORD>(-1)
                                         ? std::u16string_view(headers)
                                         : std::u16string_view(headers, length);
    std::string all = Utf16ToAnsi(text);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find("\r\n", start);
        if (end == std::string::npos) end = all.size();
        // Empty lines are dropped, so "A: 1", CRLF, CRLF, "B: 2" gives two lines. A last line
        // without CRLF is kept.
        if (end > start) lines.push_back(all.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                      DWORD flags) {
    detail::ProxySetting setting;
    setting.accessType = accessType;
    setting.proxy = TextOf(proxy);
    setting.bypass = TextOf(proxyBypass);
    // Only synchronous sessions are made. A named proxy needs a proxy string, and the access type
    // must be one of the three known ones.
    if ((flags & WINHTTP_FLAG_ASYNC) != 0 ||
        (accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && proxy == nullptr) ||
        (accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY &&
         accessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
         accessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Each session gets its own TLS cache, and failure to make one is reported as out of memory.
    auto cache = detail::TlsSessionCache::Create();
    if (!cache) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return detail::AddHandle(std::make_shared<SessionObject>(Utf16ToUtf8(TextOf(agent)),
                                                             std::move(setting), std::move(cache)));
}

HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port,
                         DWORD reserved) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<SessionObject> owner = FindHandleOf<SessionObject>(session, &error);
    if (!owner) {
        SetLastError(error);
        return nullptr;
    }
    // The session is checked first, so a bad session handle is reported before a bad server name.
    if (serverName == nullptr || *serverName == u'\0' || reserved != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return detail::AddHandle(std::make_shared<ConnectObject>(std::move(owner), serverName, port));
}

HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<ConnectObject> owner = FindHandleOf<ConnectObject>(connect, &error);
    if (!owner) {
        SetLastError(error);
        return nullptr;
    }
    // Only GET and HTTP/1.1 are served. A null verb or version means those, the verb must match
    // case-sensitively, the version may be in any case, and WINHTTP_FLAG_SECURE is the only
    // accepted flag.
    const bool get = verb == nullptr || TextOf(verb) == u"GET";
    const bool http11 = version == nullptr || EqualsNoCase(TextOf(version), u"HTTP/1.1");
    if (!get || !http11 || (flags & ~WINHTTP_FLAG_SECURE) != 0) {
        // A verb other than GET gives ERROR_NOT_SUPPORTED even when other arguments are wrong as
        // well.
        SetLastError(!get ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::string> headers;
    if (referrer != nullptr) headers.push_back("Referer: " + Utf16ToAnsi(referrer));
    if (acceptTypes != nullptr && *acceptTypes != nullptr) {
        std::string accept = "Accept: ";
        for (LPCWSTR* type = acceptTypes; *type != nullptr; ++type) {
            if (type != acceptTypes) accept += ", ";
            accept += Utf16ToAnsi(*type);
        }
        headers.push_back(std::move(accept));
    }
    return detail::AddHandle(std::make_shared<RequestObject>(
        std::move(owner), EscapeObjectName(TextOf(objectName)), flags, std::move(headers)));
}

BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<RequestObject> object = FindHandleOf<RequestObject>(request, &error);
    if (!object) return Result(error);
    // Request bodies are not supported, so any optional data or a nonzero total length is refused.
    if ((optional != nullptr && optionalLength != 0) || totalLength != 0) {
        return Result(ERROR_NOT_SUPPORTED);
    }
    return Result(object->Send(HeaderLines(headers, headersLength)));
}

BOOL WinHttpReceiveResponse(HINTERNET request, void* reserved) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<RequestObject> object = FindHandleOf<RequestObject>(request, &error);
    if (!object) return Result(error);
    if (reserved != nullptr) return Result(ERROR_INVALID_PARAMETER);
    return Result(object->ReceiveResponse());
}

BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, void* buffer,
                         DWORD* bufferLength, DWORD* index) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<RequestObject> object = FindHandleOf<RequestObject>(request, &error);
    if (!object) return Result(error);
    return Result(object->QueryHeaders(infoLevel, name, buffer, bufferLength, index));
}

BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD* bytesAvailable) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<RequestObject> object = FindHandleOf<RequestObject>(request, &error);
    if (!object) return Result(error);
    DWORD available = 0;
    error = object->QueryDataAvailable(&available);
    // The count is written whenever the pointer is given, including when the query fails.
    if (bytesAvailable != nullptr) *bytesAvailable = available;
    return Result(error);
}

BOOL WinHttpReadData(HINTERNET request, void* buffer, DWORD bytesToRead, DWORD* bytesRead) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<RequestObject> object = FindHandleOf<RequestObject>(request, &error);
    if (!object) return Result(error);
    // A null buffer is accepted only for a zero-byte read.
    if (buffer == nullptr && bytesToRead != 0) return Result(ERROR_INVALID_PARAMETER);
    DWORD read = 0;
    error = object->ReadData(buffer, bytesToRead, &read);
    if (bytesRead != nullptr) *bytesRead = read;
    return Result(error);
}

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength) {
    // Options work on any handle type; the object's own SetOption decides which options it
    // accepts.
    std::shared_ptr<detail::InternetObject> object = detail::FindHandle(handle);
    if (!object) return Result(ERROR_INVALID_HANDLE);
    return Result(object->SetOption(option, buffer, bufferLength));
}

BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* bufferLength) {
    std::shared_ptr<detail::InternetObject> object = detail::FindHandle(handle);
    if (!object) return Result(ERROR_INVALID_HANDLE);
    return Result(object->QueryOption(option, buffer, bufferLength));
}

BOOL WinHttpCloseHandle(HINTERNET handle) {
    // An unknown or already closed handle gives ERROR_INVALID_HANDLE.
    return Result(detail::RemoveHandle(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

BOOL WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxyInfo) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<SessionObject> object = FindHandleOf<SessionObject>(session, &error);
    if (!object) return Result(error);
    if (url == nullptr || options == nullptr || proxyInfo == nullptr) {
        return Result(ERROR_INVALID_PARAMETER);
    }
    const std::u16string_view target = url;
    if (!StartsWithNoCase(target, u"http://") && !StartsWithNoCase(target, u"https://")) {
        return Result(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }
    // Only a PAC URL is supported. Auto-detection alone fails as if nothing were found, and no
    // method at all is an invalid parameter; with both flags set, the PAC URL is used.
    if ((options->dwFlags & WINHTTP_AUTOPROXY_CONFIG_URL) == 0) {
        // Discovery (WPAD) is not available on this machine.
        return Result((options->dwFlags & WINHTTP_AUTOPROXY_AUTO_DETECT) != 0
                          ? ERROR_WINHTTP_AUTODETECTION_FAILED
                          : ERROR_INVALID_PARAMETER);
    }
    if (options->lpszAutoConfigUrl == nullptr) return Result(ERROR_INVALID_PARAMETER);
    detail::PacDecision decision;
    // The resolver gets the session's agent name and time-outs along with the PAC URL.
    error = object->AutoProxy().Resolve(options->lpszAutoConfigUrl, object->UserAgent(),
                                        object->GetTimeouts(), &decision);
    if (error != ERROR_SUCCESS) return Result(error);
    proxyInfo->dwAccessType =
        decision.direct ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    // The proxy string is newly allocated for the caller, who frees it with GlobalFree. A direct
    // decision or a failed allocation leaves it null, and the bypass list is always null.
    proxyInfo->lpszProxy = decision.direct ? nullptr : GlobalAllocString(decision.proxy);
    proxyInfo->lpszProxyBypass = nullptr;
    return TRUE;
}

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
    if (config == nullptr) return Result(ERROR_INVALID_PARAMETER);
    Platform::IEProxyConfig settings;
    // A failed platform read returns FALSE without setting a last error here.
    if (!Platform::GetIEProxyConfigForCurrentUser(&settings)) return FALSE;
    const auto copy = [](const std::optional<std::u16string>& text) {
        // Missing settings become null pointers, and present ones become fresh copies that the
        // caller frees with GlobalFree.
        return text ? GlobalAllocString(*text) : nullptr;
    };
    config->fAutoDetect = settings.autoDetect ? TRUE : FALSE;
    config->lpszAutoConfigUrl = copy(settings.autoConfigUrl);
    config->lpszProxy = copy(settings.proxy);
    config->lpszProxyBypass = copy(settings.proxyBypass);
    return TRUE;
}

void* GlobalFree(void* memory) {
    // Takes memory from GlobalAllocString and always returns null.
    std::free(memory);
    return nullptr;
}

LPWSTR GlobalAllocString(std::u16string_view text) {
    // Room is made for the text plus a terminator, so a 5-character text takes 12 bytes.
    auto* copy = static_cast<LPWSTR>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (copy == nullptr) return nullptr;
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = u'\0';
    return copy;
}

BOOL EmptyTlsSessionCache(HINTERNET session) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<SessionObject> object = FindHandleOf<SessionObject>(session, &error);
    if (!object) return Result(error);
    // Failing to make the new cache is reported as out of memory.
    return Result(object->EmptyTlsCache() ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace Quarvel::Network
