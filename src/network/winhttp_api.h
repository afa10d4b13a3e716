// The WinHTTP calls the HTTP client is written against, carried out by libcurl. Synchronous
// sessions only. Each call returns as its WinHTTP namesake does and sets the calling thread's
// last error (GetLastError) on failure, with WinHTTP's error codes.
//
// How the calls map onto curl:
// - A connection handle keeps one curl easy handle and the multi handle that drives it, so
//   requests on it reuse the TCP (and TLS) connection to its host and port; closing the handle
//   closes those connections.
// - A request body is pulled by WinHttpQueryDataAvailable/WinHttpReadData from a bounded
//   buffer; curl is paused while the buffer is full, so memory does not grow with the body.
// - Redirects are followed (at most 10), never from HTTPS to HTTP. Default time-outs: resolve
//   none, connect 60 s, send 30 s, receive 30 s (no data for that long fails with
//   ERROR_WINHTTP_TIMEOUT). The connect time-out covers name resolution, the proxy tunnel and
//   the TLS handshake; from the moment the request goes out, every silence of the server is
//   bounded by the receive time-out (the request itself is one small head, so the resolve and
//   send time-outs are kept as options but bound nothing of their own).
// - Server certificates are verified unless a request's security flags carry the ignore bits.
//   A session keeps its TLS sessions in one cache that EmptyTlsSessionCache empties.
// - WINHTTP_ACCESS_TYPE_DEFAULT_PROXY means a direct connection (the machine keeps no WinHTTP
//   proxy of its own); proxy environment variables are never used.
#pragma once

#include <memory>
#include <string_view>

#include "network/winhttp_types.h"

namespace Quarvel::Network {

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                      DWORD flags);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved);
// Only the GET verb (null or "GET") is carried out.
HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
// Connects (through the proxy, with TLS for a secure request) and sends the request. Headers
// are CRLF-separated lines (length in characters, or -1 for a terminated text); a request
// body is not supported.
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
BOOL WinHttpReceiveResponse(HINTERNET request, void* reserved);
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, void* buffer,
                         DWORD* bufferLength, DWORD* index);
// Waits until body bytes are buffered or the body ended (0 bytes).
BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD* bytesAvailable);
BOOL WinHttpReadData(HINTERNET request, void* buffer, DWORD bytesToRead, DWORD* bytesRead);
BOOL WinHttpSetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength);
BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* bufferLength);
BOOL WinHttpCloseHandle(HINTERNET handle);
// Flags 0 only (no decoding or escaping). Schemes http and https.
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components);
// WINHTTP_AUTOPROXY_CONFIG_URL only: the script is downloaded once per session and URL. A
// script is understood only when FindProxyForURL returns one constant text whose first entry
// is "DIRECT" or "PROXY host:port"; any other script fails with
// ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, as a script WinHTTP cannot run does. The strings of the
// result are released with GlobalFree.
BOOL WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxyInfo);
// The strings of the result are released with GlobalFree.
BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config);

// Releases memory that the calls above handed out; null on success.
void* GlobalFree(void* memory);
// A terminated copy of text for the callers of the calls above to own (GlobalFree).
LPWSTR GlobalAllocString(std::u16string_view text);

struct GlobalFreeDeleter {
    void operator()(char16_t* memory) const { GlobalFree(memory); }
};
// Owns a string handed out by the calls above.
using GlobalString = std::unique_ptr<char16_t, GlobalFreeDeleter>;

// Drops the TLS sessions a session kept for resumption, so that the next connection makes a
// full handshake (the counterpart of Schannel's SslEmptyCache for this session).
BOOL EmptyTlsSessionCache(HINTERNET session);

}  // namespace Quarvel::Network
