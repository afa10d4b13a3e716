/*
 * Drives a WinHTTP session through the flat API to perform GET requests. The constructor opens the
 * session and takes the user's IE proxy settings. Each Get or Download resolves its URL through
 * ResolveUrl and EnsureConnection, then OpenAndReceive opens, proxies, sends and receives the
 * request before the body goes to a string or a file. The open connection, its host and port, the
 * base path and the request flags are shared state that each absolute URL rewrites. The virtual On
 * hooks let subclasses see each handle as it opens.
 */
#include "network/winhttp_agent.h"

#include <vector>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "network/winhttp_api.h"
#include "platform/file_api.h"

namespace Quarvel::Network {

namespace {

// Buffer sizes of the URL split, in characters with the terminator.
constexpr DWORD kSchemeChars = 10;
constexpr DWORD kHostChars = 100;
constexpr DWORD kPathChars = 512;
constexpr DWORD kExtraChars = 512;

}  // namespace

CWinHttpAgent::CWinHttpAgent(std::u16string_view agentName) {
    const std::u16string name(agentName);
    if (session_.Open(name.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0) !=
        ERROR_SUCCESS) {
        throw WinHttpAgentError();
    }
    // The hook runs before the user's proxy settings are read, so a proxy it sets on the session
    // may be overwritten by SetProxy below.
    OnSessionOpened(session_);

    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    // Failing to read the user's settings is not fatal; the session keeps the default access type.
    if (GetIEProxyConfig(&config) != ERROR_SUCCESS) return;
    const GlobalString autoConfigUrl(config.lpszAutoConfigUrl);
    const GlobalString proxy(config.lpszProxy);
    const GlobalString bypass(config.lpszProxyBypass);
    // The PAC URL is only kept here; ApplyAutoProxy evaluates it for each request.
    if (autoConfigUrl) autoConfigUrl_ = autoConfigUrl.get();
    // A manual proxy is set as a named proxy with the user's bypass list and no credentials.
    if (proxy) SetProxy(proxy.get(), bypass.get(), nullptr, nullptr);
}

CWinHttpAgent::~CWinHttpAgent() {
    connection_.Close();
    session_.Close();
}

void CWinHttpAgent::OnSessionOpened(CWinHttpSession&) {}

void CWinHttpAgent::OnConnectionOpened(CWinHttpConnect&) {}

void CWinHttpAgent::OnRequestOpened(CWinHttpRequest&) {}

bool CWinHttpAgent::OnResponseReceived(CWinHttpRequest&, DWORD) {
    return true;
}

void CWinHttpAgent::SetProxy(LPCWSTR proxy, LPCWSTR bypass, LPCWSTR userName, LPCWSTR password) {
    WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<LPWSTR>(proxy),
                            const_cast<LPWSTR>(bypass)};
    session_.SetOption(WINHTTP_OPTION_PROXY, &info, sizeof(info));
    if (userName != nullptr) {
        // Lengths go in characters without the terminator, as TextFromOption reads them; a null
        // name or password leaves the stored one as it was.
        session_.SetOption(WINHTTP_OPTION_PROXY_USERNAME, const_cast<LPWSTR>(userName),
                           static_cast<DWORD>(std::u16string_view(userName).size()));
    }
    if (password != nullptr) {
        session_.SetOption(WINHTTP_OPTION_PROXY_PASSWORD, const_cast<LPWSTR>(password),
                           static_cast<DWORD>(std::u16string_view(password).size()));
    }
}

DWORD CWinHttpAgent::EmptyTlsSessionCache() {
    // The wrapper reports failure through the last error, which is turned back into a Win32 code
    // here.
    return Network::EmptyTlsSessionCache(session_.Handle()) ? ERROR_SUCCESS : GetLastError();
}

std::u16string CWinHttpAgent::ResolveUrl(std::u16string_view url) {
    // A URL without an http or https scheme is relative. Its text is appended to the base path
    // unchanged, so a base of /api/ and items give /api/items, and the current connection and
    // flags are reused.
    if (!StartsWithNoCase(url, u"http://") && !StartsWithNoCase(url, u"https://")) {
        return basePath_ + std::u16string(url);
    }
    // A URL that does not split leaves the buffers empty: no connection is then opened and
    // the request fails when it is sent.
    char16_t scheme[kSchemeChars] = {};
    char16_t host[kHostChars] = {};
    char16_t path[kPathChars] = {};
    char16_t extra[kExtraChars] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = kSchemeChars;
    parts.lpszHostName = host;
    parts.dwHostNameLength = kHostChars;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = kPathChars;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = kExtraChars;
    const std::u16string text(url);
    CrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts);

    // When the connection cannot be opened, the earlier request flags stay, the base path stays
    // cleared, and the cracked path is still returned.
    if (EnsureConnection(host, parts.nPort)) {
        basePath_ = path;
        requestFlags_ = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    }
    return path;
}

bool CWinHttpAgent::EnsureConnection(const std::u16string& host, INTERNET_PORT port) {
    if (connection_.Handle() != nullptr && connectedHost_ == host && connectedPort_ == port) {
        return true;
    }
    if (connection_.Handle() != nullptr) connection_.Close();
    // The base path belonged to the old connection, so it is cleared before connecting anew and
    // stays empty if the connect fails.
    basePath_.clear();
    if (connection_.Connect(session_, host.c_str(), port) != ERROR_SUCCESS) {
        connectedHost_.clear();
        connectedPort_ = 0;
        return false;
    }
    OnConnectionOpened(connection_);
    connectedHost_ = host;
    connectedPort_ = port;
    return true;
}

void CWinHttpAgent::ApplyAutoProxy(CWinHttpRequest& request, std::u16string_view url) {
    if (autoConfigUrl_.empty()) return;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = autoConfigUrl_.c_str();
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::u16string target(url);
    // A failed PAC lookup is silent, and the request then goes out with the session's proxy.
    if (session_.GetProxyForUrl(target.c_str(), &options, &info) != ERROR_SUCCESS) return;
    const GlobalString proxy(info.lpszProxy);
    const GlobalString bypass(info.lpszProxyBypass);
    request.SetOption(WINHTTP_OPTION_PROXY, &info, sizeof(info));
}

DWORD CWinHttpAgent::QueryNumberHeader(const CWinHttpRequest& request, DWORD level) {
    DWORD value = 0;
    DWORD length = sizeof(value);
    // Asks for the value as a number; a missing header or a failed query yields 0, which callers
    // cannot tell apart from a real 0.
    if (request.QueryHeaders(level | WINHTTP_QUERY_FLAG_NUMBER, &value, &length) != ERROR_SUCCESS) {
        return 0;
    }
    return value;
}

HRESULT CWinHttpAgent::OpenAndReceive(std::u16string_view url, std::u16string path,
                                      CWinHttpRequest& request, DWORD* status) {
    request.Open(connection_, path.c_str(), requestFlags_);
    // The auto-proxy choice is set before the hook runs, so OnRequestOpened sees the request with
    // its proxy already set and can still change it.
    ApplyAutoProxy(request, url);
    OnRequestOpened(request);
    if (const DWORD error = request.Send(); error != ERROR_SUCCESS) {
        return HResultFromWin32(error);
    }
    if (const DWORD error = request.ReceiveResponse(); error != ERROR_SUCCESS) {
        return HResultFromWin32(error);
    }
    *status = QueryNumberHeader(request, WINHTTP_QUERY_STATUS_CODE);
    return S_OK;
}

HRESULT CWinHttpAgent::Get(std::u16string_view url, std::string_view query, std::string& body) {
    std::u16string path = ResolveUrl(url);
    if (!query.empty()) {
        const std::u16string wide = AnsiToUtf16(query);
        if (!wide.empty()) path += u"?" + wide;
    }
    CWinHttpRequest request;
    DWORD status = 0;
    const HRESULT result = OpenAndReceive(url, std::move(path), request, &status);
    if (result != S_OK) return result;
    // When the hook declines or the status is 400 or more, body is left as it was and S_OK is
    // returned.
    if (OnResponseReceived(request, status) && status < 400) {
        std::string received;
        // A body cut short is a failed transfer, not a shorter document.
        if (const DWORD error = ReadBodyToString(request, &received); error != ERROR_SUCCESS) {
            return HResultFromWin32(error);
        }
        // Body is replaced only after the whole response was read, so a failed read leaves the
        // caller's string unchanged.
        body = std::move(received);
    }
    return result;
}

HRESULT CWinHttpAgent::Download(std::u16string_view url, std::u16string_view filePath,
                                DownloadCallback callback, void* context) {
    CWinHttpRequest request;
    DWORD status = 0;
    const HRESULT result = OpenAndReceive(url, ResolveUrl(url), request, &status);
    if (result != S_OK) return result;
    // A declining hook ends the transfer without creating the file and without any callback.
    if (!OnResponseReceived(request, status)) return S_OK;
    if (status >= 400) {
        // HTTP errors reach the callback as DownloadHttpError with the status, and the call itself
        // still returns S_OK.
        if (callback != nullptr) callback(context, DownloadHttpError, status, 0);
        return S_OK;
    }
    return ReadBodyToFile(request, filePath, callback, context);
}

DWORD CWinHttpAgent::ReadBodyToString(const CWinHttpRequest& request, std::string* body) {
    std::vector<char> scratch;
    for (;;) {
        DWORD available = 0;
        if (const DWORD error = request.QueryDataAvailable(&available); error != ERROR_SUCCESS) {
            return error;
        }
        if (available == 0) return ERROR_SUCCESS;
        scratch.resize(available);
        DWORD read = 0;
        if (const DWORD error = request.ReadData(scratch.data(), available, &read);
            error != ERROR_SUCCESS) {
            return error;
        }
        body->append(scratch.data(), read);
    }
}

HRESULT CWinHttpAgent::ReadBodyToFile(const CWinHttpRequest& request, std::u16string_view filePath,
                                      DownloadCallback callback, void* context) {
    // This is the Content-Length, or 0 when that header is absent; with 0 the received count is
    // not checked against it.
    const DWORD total = QueryNumberHeader(request, WINHTTP_QUERY_CONTENT_LENGTH);
    DWORD received = 0;
    HRESULT result = E_FAIL;
    Platform::UniqueHandle file(Platform::CreateFileW(filePath, Platform::GENERIC_WRITE, 0,
                                                      Platform::CREATE_ALWAYS,
                                                      Platform::FILE_ATTRIBUTE_NORMAL));
    if (!file.Valid()) {
        result = HResultFromWin32(GetLastError());
    } else {
        // The body is complete only when it ended cleanly and every byte reached the file.
        DWORD failure = ERROR_SUCCESS;
        std::vector<char> scratch;
        for (;;) {
            DWORD available = 0;
            failure = request.QueryDataAvailable(&available);
            if (failure != ERROR_SUCCESS || available == 0) break;
            scratch.resize(available);
            DWORD read = 0;
            failure = request.ReadData(scratch.data(), available, &read);
            if (failure != ERROR_SUCCESS) break;
            received += read;
            DWORD written = 0;
            if (!Platform::WriteFile(file.Get(), scratch.data(), read, &written)) {
                failure = GetLastError();
                break;
            }
            // A zero return from the progress callback stops reading without recording a failure,
            // so the result then rests only on the byte count.
            if (callback != nullptr && callback(context, DownloadProgress, received, total) == 0) {
                break;
            }
        }
        file.Reset();
        if (failure != ERROR_SUCCESS) {
            result = E_FAIL;
        } else {
            // A clean end still fails when the count misses the announced length. With a total of
            // 1000, a stop at 600 gives E_FAIL, while with no Content-Length any count succeeds.
            result = total == 0 || received == total ? S_OK : E_FAIL;
        }
    }
    if (callback != nullptr) {
        // With a callback, each call that reaches here reports once more at the end:
        // DownloadFinished for a non-negative HRESULT, otherwise DownloadFailed carrying the
        // HRESULT's bits.
        if (result >= 0) {
            callback(context, DownloadFinished, received, total);
        } else {
            callback(context, DownloadFailed, static_cast<std::uint32_t>(result), total);
        }
    }
    return result;
}

}  // namespace Quarvel::Network
