// WinHTTP's handle type, structures, option numbers, flags and error codes, with the values
// Windows uses, for the WinHTTP-shaped layer over libcurl (winhttp_api.h).
#pragma once

#include <cstdint>

#include "common/win32_types.h"

namespace Quarvel::Network {

namespace detail {
class InternetObject;
}

using HINTERNET = detail::InternetObject*;
using INTERNET_PORT = std::uint16_t;
using INTERNET_SCHEME = std::int32_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using DWORD_PTR = std::uintptr_t;

// Access types (WinHttpOpen, WINHTTP_PROXY_INFO).
inline constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;

// Flags of WinHttpOpen and WinHttpOpenRequest.
inline constexpr DWORD WINHTTP_FLAG_ASYNC = 0x10000000;
inline constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;

inline constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTP = 1;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTPS = 2;

// Options (WinHttpSetOption, WinHttpQueryOption).
inline constexpr DWORD WINHTTP_OPTION_RESOLVE_TIMEOUT = 2;
inline constexpr DWORD WINHTTP_OPTION_CONNECT_TIMEOUT = 3;
inline constexpr DWORD WINHTTP_OPTION_SEND_TIMEOUT = 5;
inline constexpr DWORD WINHTTP_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD WINHTTP_OPTION_SECURITY_FLAGS = 31;
inline constexpr DWORD WINHTTP_OPTION_PROXY = 38;
inline constexpr DWORD WINHTTP_OPTION_PROXY_USERNAME = 0x1002;
inline constexpr DWORD WINHTTP_OPTION_PROXY_PASSWORD = 0x1003;

// Security flags of a request (WINHTTP_OPTION_SECURITY_FLAGS).
inline constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE = 0x00000200;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;

// Header information levels and modifiers (WinHttpQueryHeaders).
inline constexpr DWORD WINHTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD WINHTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD WINHTTP_QUERY_VERSION = 18;
inline constexpr DWORD WINHTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD WINHTTP_QUERY_STATUS_TEXT = 20;
inline constexpr DWORD WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr DWORD WINHTTP_QUERY_LOCATION = 33;
inline constexpr DWORD WINHTTP_QUERY_TRANSFER_ENCODING = 63;
inline constexpr DWORD WINHTTP_QUERY_CUSTOM = 65535;
inline constexpr DWORD WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;
inline constexpr DWORD WINHTTP_QUERY_FLAG_NUMBER64 = 0x08000000;
inline constexpr DWORD WINHTTP_QUERY_FLAG_REQUEST_HEADERS = 0x80000000;
inline constexpr DWORD WINHTTP_QUERY_FLAG_SYSTEMTIME = 0x40000000;
inline constexpr DWORD WINHTTP_QUERY_HEADER_MASK = 0x0000FFFF;

// Auto-proxy (WinHttpGetProxyForUrl).
inline constexpr DWORD WINHTTP_AUTOPROXY_AUTO_DETECT = 0x00000001;
inline constexpr DWORD WINHTTP_AUTOPROXY_CONFIG_URL = 0x00000002;

// WinHTTP error codes not already in common/win32_types.h.
inline constexpr DWORD ERROR_WINHTTP_LOGIN_FAILURE = 12015;
inline constexpr DWORD ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_WINHTTP_SECURE_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT = 12166;
inline constexpr DWORD ERROR_WINHTTP_AUTODETECTION_FAILED = 12180;

struct WINHTTP_PROXY_INFO {
    DWORD dwAccessType;
    LPWSTR lpszProxy;
    LPWSTR lpszProxyBypass;
};

struct WINHTTP_AUTOPROXY_OPTIONS {
    DWORD dwFlags;
    DWORD dwAutoDetectFlags;
    LPCWSTR lpszAutoConfigUrl;
    void* lpvReserved;
    DWORD dwReserved;
    BOOL fAutoLogonIfChallenged;
};

struct WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
    BOOL fAutoDetect;
    LPWSTR lpszAutoConfigUrl;
    LPWSTR lpszProxy;
    LPWSTR lpszProxyBypass;
};

// Each part is copied into the caller's buffer of the given length (characters, terminator
// included); the length then holds the characters copied, without the terminator. A null
// buffer with a non-zero length receives a pointer into the URL instead.
struct URL_COMPONENTS {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

}  // namespace Quarvel::Network
