/*
 * Wraps each WinHTTP call in an owner object that turns its BOOL or HINTERNET result into an error
 * code: 0 on success, else the last error read right after the call. A request is opened from a
 * connection's handle, and a connection from a session's handle. Each Open or Connect hands the
 * new handle to Store, which closes the one held before.
 */
#include "network/winhttp_handles.h"

#include "common/last_error.h"
#include "network/winhttp_api.h"

namespace Quarvel::Network {

namespace {

// Reads the last error right after the WinHTTP call it wraps, before another call can overwrite
// it; TRUE maps to 0 without reading it.
DWORD Outcome(BOOL ok) {
    return ok ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

CWinHttp::~CWinHttp() {
    Close();
}

// A null handle returns 0 without calling WinHTTP; on failure the handle is kept, so a later
// Close, including the destructor's, calls WinHttpCloseHandle again.
DWORD CWinHttp::Close() {
    if (handle_ == nullptr) return ERROR_SUCCESS;
    const DWORD error = Outcome(WinHttpCloseHandle(handle_));
    if (error == ERROR_SUCCESS) handle_ = nullptr;
    return error;
}

DWORD CWinHttp::QueryOption(DWORD option, void* buffer, DWORD* bufferLength) const {
    return Outcome(WinHttpQueryOption(handle_, option, buffer, bufferLength));
}

DWORD CWinHttp::SetOption(DWORD option, void* buffer, DWORD bufferLength) const {
    return Outcome(WinHttpSetOption(handle_, option, buffer, bufferLength));
}

DWORD CWinHttp::Store(HINTERNET handle) {
    // The error is read before Close, whose own WinHttpCloseHandle could replace the thread's last
    // error.
    const DWORD error = handle != nullptr ? ERROR_SUCCESS : GetLastError();
    // The old handle goes to Close and is then overwritten even when the new open failed, which
    // leaves null after a failure.
    Close();
    handle_ = handle;
    return error;
}

DWORD CWinHttpSession::Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                            DWORD flags) {
    return Store(WinHttpOpen(agent, accessType, proxy, proxyBypass, flags));
}

DWORD CWinHttpSession::GetProxyForUrl(LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                                      WINHTTP_PROXY_INFO* proxyInfo) const {
    return Outcome(WinHttpGetProxyForUrl(Handle(), url, options, proxyInfo));
}

DWORD CWinHttpConnect::Connect(const CWinHttpSession& session, LPCWSTR host, INTERNET_PORT port) {
    return Store(WinHttpConnect(session.Handle(), host, port, 0));
}

DWORD CWinHttpRequest::Open(const CWinHttpConnect& connection, LPCWSTR objectName, DWORD flags,
                            LPCWSTR verb, LPCWSTR version, LPCWSTR referrer, LPCWSTR* acceptTypes) {
    // Arguments are put back into WinHTTP's order; here the object name and flags come first so
    // the verb, version, referrer and accept types can default to null.
    return Store(WinHttpOpenRequest(connection.Handle(), verb, objectName, version, referrer,
                                    acceptTypes, flags));
}

DWORD CWinHttpRequest::Send(LPCWSTR headers, DWORD headersLength, void* optional,
                            DWORD optionalLength, DWORD totalLength, DWORD_PTR context) const {
    return Outcome(WinHttpSendRequest(Handle(), headers, headersLength, optional, optionalLength,
                                      totalLength, context));
}

DWORD CWinHttpRequest::ReceiveResponse() const {
    return Outcome(WinHttpReceiveResponse(Handle(), nullptr));
}

DWORD CWinHttpRequest::QueryHeaders(DWORD infoLevel, void* buffer, DWORD* bufferLength,
                                    LPCWSTR name, DWORD* index) const {
    return Outcome(WinHttpQueryHeaders(Handle(), infoLevel, name, buffer, bufferLength, index));
}

DWORD CWinHttpRequest::QueryDataAvailable(DWORD* bytesAvailable) const {
    return Outcome(WinHttpQueryDataAvailable(Handle(), bytesAvailable));
}

DWORD CWinHttpRequest::ReadData(void* buffer, DWORD size, DWORD* bytesRead) const {
    return Outcome(WinHttpReadData(Handle(), buffer, size, bytesRead));
}

DWORD CrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) {
    return Outcome(WinHttpCrackUrl(url, urlLength, flags, components));
}

DWORD GetIEProxyConfig(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
    return Outcome(WinHttpGetIEProxyConfigForCurrentUser(config));
}

}  // namespace Quarvel::Network
