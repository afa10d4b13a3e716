// WinHttpCrackUrl: splits scheme://[user[:password]@]host[:port][/path][?query|#fragment].
#include <algorithm>
#include <charconv>
#include <string_view>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "network/winhttp_api.h"

namespace Quarvel::Network {

namespace {

struct Parts {
    std::u16string_view scheme, user, password, host, path, extra;
    INTERNET_SCHEME schemeNumber = 0;
    INTERNET_PORT port = 0;
};

// Win32 code.
DWORD Split(std::u16string_view url, Parts* parts) {
    const std::size_t colon = url.find(u"://");
    if (colon == std::u16string_view::npos || colon == 0) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    parts->scheme = url.substr(0, colon);
    if (EqualsNoCase(parts->scheme, u"http")) {
        parts->schemeNumber = INTERNET_SCHEME_HTTP;
        parts->port = INTERNET_DEFAULT_HTTP_PORT;
    } else if (EqualsNoCase(parts->scheme, u"https")) {
        parts->schemeNumber = INTERNET_SCHEME_HTTPS;
        parts->port = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    }
    std::u16string_view rest = url.substr(colon + 3);
    const std::size_t authorityEnd = rest.find_first_of(u"/?#");
    std::u16string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::u16string_view::npos ? std::u16string_view()
                                                     : rest.substr(authorityEnd);

    if (const std::size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) {
        const std::u16string_view userInfo = authority.substr(0, at);
        const std::size_t split = userInfo.find(u':');
        parts->user = userInfo.substr(0, split);
        if (split != std::u16string_view::npos) parts->password = userInfo.substr(split + 1);
        authority.remove_prefix(at + 1);
    }
    const std::size_t bracket = authority.rfind(u']');
    const std::size_t portColon = authority.rfind(u':');
    if (portColon != std::u16string_view::npos &&
        (bracket == std::u16string_view::npos || portColon > bracket)) {
        const std::string digits = Utf16ToUtf8(authority.substr(portColon + 1));
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            value > 0xFFFF) {
            return ERROR_WINHTTP_INVALID_URL;
        }
        parts->port = static_cast<INTERNET_PORT>(value);
        authority = authority.substr(0, portColon);
    }
    if (authority.empty()) return ERROR_WINHTTP_INVALID_URL;
    parts->host = authority;

    const std::size_t extraStart = rest.find_first_of(u"?#");
    parts->path = rest.substr(0, extraStart);
    if (extraStart != std::u16string_view::npos) parts->extra = rest.substr(extraStart);
    return ERROR_SUCCESS;
}

// Whether a part fits its caller buffer (a part without a buffer is pointed at in the URL).
bool Fits(std::u16string_view part, LPWSTR buffer, DWORD length) {
    return length == 0 || buffer == nullptr || part.size() < length;
}

void Store(std::u16string_view part, LPWSTR* buffer, DWORD* length) {
    if (*length == 0) return;
    if (*buffer == nullptr) {
        *buffer = const_cast<LPWSTR>(part.data());
    } else {
        std::copy(part.begin(), part.end(), *buffer);
        (*buffer)[part.size()] = u'\0';
    }
    *length = static_cast<DWORD>(part.size());
}

}  // namespace

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) {
    if (url == nullptr || components == nullptr || flags != 0 ||
        components->dwStructSize != sizeof(URL_COMPONENTS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string_view text =
        urlLength == 0 ? std::u16string_view(url) : std::u16string_view(url, urlLength);
    Parts parts;
    if (const DWORD error = Split(text, &parts); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    URL_COMPONENTS& c = *components;
    if (!Fits(parts.scheme, c.lpszScheme, c.dwSchemeLength) ||
        !Fits(parts.host, c.lpszHostName, c.dwHostNameLength) ||
        !Fits(parts.user, c.lpszUserName, c.dwUserNameLength) ||
        !Fits(parts.password, c.lpszPassword, c.dwPasswordLength) ||
        !Fits(parts.path, c.lpszUrlPath, c.dwUrlPathLength) ||
        !Fits(parts.extra, c.lpszExtraInfo, c.dwExtraInfoLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Store(parts.scheme, &c.lpszScheme, &c.dwSchemeLength);
    Store(parts.host, &c.lpszHostName, &c.dwHostNameLength);
    Store(parts.user, &c.lpszUserName, &c.dwUserNameLength);
    Store(parts.password, &c.lpszPassword, &c.dwPasswordLength);
    Store(parts.path, &c.lpszUrlPath, &c.dwUrlPathLength);
    Store(parts.extra, &c.lpszExtraInfo, &c.dwExtraInfoLength);
    c.nScheme = parts.schemeNumber;
    c.nPort = parts.port;
    return TRUE;
}

}  // namespace Quarvel::Network
