// The machine's connection to the network (WinINet's InternetGetConnectedState and
// InternetCheckConnectionW): the real interfaces and routes of Linux, unless the image
// overrides the state (norvale-machine net set --connected yes|no|auto).
#pragma once

#include <chrono>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Platform {

inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
inline constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
inline constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;
inline constexpr DWORD INTERNET_CONNECTION_CONFIGURED = 0x40;

inline constexpr DWORD FLAG_ICC_FORCE_CONNECTION = 0x1;

inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_DISCONNECTED = 12163;

enum class ConnectedOverride { Auto, Yes, No };

ConnectedOverride GetConnectedOverride();
// Win32 code of the write.
LONG SetConnectedOverride(ConnectedOverride state);

// TRUE while the machine is online: an interface other than loopback is up with an IPv4
// address and a default route (or the image says yes). *flags: INTERNET_CONNECTION_LAN and
// INTERNET_CONNECTION_CONFIGURED, plus INTERNET_CONNECTION_PROXY while the user's proxy is on;
// 0 when offline.
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);

// With FLAG_ICC_FORCE_CONNECTION: a TCP connection to the URL's host (resolved as Winsock
// does) and port (the scheme's default: http 80, https 443, ftp 21) within the time-out.
// Fails with ERROR_INTERNET_DISCONNECTED while the image says the machine is offline.
BOOL InternetCheckConnectionW(std::u16string_view url, DWORD flags, DWORD reserved);

// The bound on each connection attempt of InternetCheckConnectionW.
inline constexpr std::chrono::seconds kCheckConnectionTimeout{10};

}  // namespace Quarvel::Platform
