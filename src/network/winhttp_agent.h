// The HTTP agent: one WinHTTP session and at most one open connection, absolute and relative
// URLs, the user's Internet Explorer proxy settings, and GET transfers into memory or into a
// file with progress callbacks. Calls on one agent must not overlap.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "network/winhttp_handles.h"

namespace Quarvel::Network {

// Thrown by the agent's constructor when its session cannot be opened; carries 1.
class WinHttpAgentError : public std::runtime_error {
  public:
    WinHttpAgentError() : std::runtime_error("the HTTP session cannot be opened") {}
    int Code() const { return 1; }
};

enum DownloadCallbackKind : std::int32_t {
    DownloadFailed = 0,     // value: the negative result; total: content length or 0
    DownloadHttpError = 1,  // value: the HTTP status (400 or higher); total: 0
    DownloadProgress = 2,   // value: bytes received so far; total: content length or 0
    DownloadFinished = 3,   // value: bytes received in all; total: content length or 0
};

// (context, kind, value, total); for DownloadProgress a zero return stops the transfer. The
// value of DownloadFailed is the HRESULT's bits.
using DownloadCallback = std::int32_t (*)(void* context, std::int32_t kind, std::uint32_t value,
                                          std::uint32_t total);

class CWinHttpAgent {
  public:
    // Opens the session and applies the user's proxy settings; throws WinHttpAgentError when
    // the session cannot be opened.
    explicit CWinHttpAgent(std::u16string_view agentName);
    virtual ~CWinHttpAgent();
    CWinHttpAgent(const CWinHttpAgent&) = delete;
    CWinHttpAgent& operator=(const CWinHttpAgent&) = delete;

    // HRESULTs. url is absolute or relative to the last absolute one; query (ANSI) is appended
    // after "?". A status of 400 or higher leaves body untouched and returns 0.
    HRESULT Get(std::u16string_view url, std::string_view query, std::string& body);
    HRESULT Download(std::u16string_view url, std::u16string_view filePath,
                     DownloadCallback callback, void* context);
    void SetProxy(LPCWSTR proxy, LPCWSTR bypass, LPCWSTR userName, LPCWSTR password);

    // Drops the TLS sessions kept for resumption (the machine's SSL cache).
    DWORD EmptyTlsSessionCache();

  protected:
    virtual void OnSessionOpened(CWinHttpSession& session);
    virtual void OnConnectionOpened(CWinHttpConnect& connection);
    virtual void OnRequestOpened(CWinHttpRequest& request);
    // False: the body is not read.
    virtual bool OnResponseReceived(CWinHttpRequest& request, DWORD statusCode);

    std::u16string ResolveUrl(std::u16string_view url);
    bool EnsureConnection(const std::u16string& host, INTERNET_PORT port);
    void ApplyAutoProxy(CWinHttpRequest& request, std::u16string_view url);
    DWORD QueryNumberHeader(const CWinHttpRequest& request, DWORD level);
    // The body into *body. Returns 0 when the body ended cleanly, else the Win32 code of the
    // failed availability query or read (*body then holds what came before it).
    DWORD ReadBodyToString(const CWinHttpRequest& request, std::string* body);
    HRESULT ReadBodyToFile(const CWinHttpRequest& request, std::u16string_view filePath,
                           DownloadCallback callback, void* context);

  private:
    // Steps shared by Get and Download: the path resolved, the request opened, proxied, sent
    // and received. Returns the HRESULT so far; *status is valid when it is 0.
    HRESULT OpenAndReceive(std::u16string_view url, std::u16string path, CWinHttpRequest& request,
                           DWORD* status);

    DWORD requestFlags_ = 0;
    std::u16string autoConfigUrl_;
    CWinHttpSession session_;
    CWinHttpConnect connection_;
    std::u16string connectedHost_;
    std::u16string basePath_;
    INTERNET_PORT connectedPort_ = 0;
};

}  // namespace Quarvel::Network
