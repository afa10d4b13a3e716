// Winsock's host look-ups on the machine (gethostbyname, gethostbyaddr), IPv4 only.
//
// They stand for the local resolver of Windows: the image's hosts file first (the folder of
// Tcpip\Parameters "DataBasePath"), then, while the image names no DNS server of its own, the
// Linux system resolver (its hosts file and DNS). A DNS server set in the image is asked by
// the DNS client (DnsQueryA) only, so a name that only that server knows is unknown here.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSANO_DATA = 11004;

// hostent: the official name, the aliases and the addresses (network order) of one host.
struct HostEntry {
    std::string name;
    std::vector<std::string> aliases;
    int addressType = AF_INET;
    std::vector<in_addr> addresses;
};

// Winsock 2.2 for the process; the look-ups fail with WSANOTINITIALISED before it. 0 or the
// Winsock error (WSAVERNOTSUPPORTED 10092 for a version below 2.0).
int WSAStartup(WORD version);

// Null with the Winsock error in the last error. A dotted address stands for itself, as
// Windows answers it without a look-up.
std::optional<HostEntry> GetHostByName(std::string_view name);
// address: length bytes of an address of family type (AF_INET, 4 bytes only).
std::optional<HostEntry> GetHostByAddr(const void* address, int length, int type);

}  // namespace Quarvel::Platform
