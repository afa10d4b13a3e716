// Thin owners of WinHTTP handles: each operation passes its arguments to the WinHTTP call of
// the same name and returns 0 or the last error right after the failing call.
#pragma once

#include "network/winhttp_types.h"

namespace Quarvel::Network {

class CWinHttp {
  public:
    CWinHttp() = default;
    // Closes the handle if one is open; a failure to close is ignored.
    virtual ~CWinHttp();
    CWinHttp(const CWinHttp&) = delete;
    CWinHttp& operator=(const CWinHttp&) = delete;

    // Only with a handle open: on success the handle becomes null, on failure it stays.
    DWORD Close();
    DWORD QueryOption(DWORD option, void* buffer, DWORD* bufferLength) const;
    DWORD SetOption(DWORD option, void* buffer, DWORD bufferLength) const;

    HINTERNET Handle() const { return handle_; }

  protected:
    // Keeps a newly opened handle (null on failure), closing the one held before.
    DWORD Store(HINTERNET handle);

  private:
    HINTERNET handle_ = nullptr;
};

class CWinHttpSession : public CWinHttp {
  public:
    DWORD Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
    DWORD GetProxyForUrl(LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                         WINHTTP_PROXY_INFO* proxyInfo) const;
};

class CWinHttpConnect : public CWinHttp {
  public:
    DWORD Connect(const CWinHttpSession& session, LPCWSTR host, INTERNET_PORT port);
};

class CWinHttpRequest : public CWinHttp {
  public:
    DWORD Open(const CWinHttpConnect& connection, LPCWSTR objectName, DWORD flags,
               LPCWSTR verb = nullptr, LPCWSTR version = nullptr, LPCWSTR referrer = nullptr,
               LPCWSTR* acceptTypes = nullptr);
    DWORD Send(LPCWSTR headers = nullptr, DWORD headersLength = 0, void* optional = nullptr,
               DWORD optionalLength = 0, DWORD totalLength = 0, DWORD_PTR context = 0) const;
    DWORD ReceiveResponse() const;
    DWORD QueryHeaders(DWORD infoLevel, void* buffer, DWORD* bufferLength, LPCWSTR name = nullptr,
                       DWORD* index = nullptr) const;
    DWORD QueryDataAvailable(DWORD* bytesAvailable) const;
    DWORD ReadData(void* buffer, DWORD size, DWORD* bytesRead) const;
};

// WinHttpCrackUrl and WinHttpGetIEProxyConfigForCurrentUser with the same result convention.
DWORD CrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components);
DWORD GetIEProxyConfig(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config);

}  // namespace Quarvel::Network
