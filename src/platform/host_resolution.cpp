/*
 * Answers gethostbyname and gethostbyaddr for IPv4. A dotted address stands for itself; otherwise
 * the image's hosts file is searched. The Linux resolver is asked through getaddrinfo or
 * getnameinfo only when ImageDnsServer() is false. The hosts file is read from disk again on every
 * look-up, from the registry's DataBasePath folder, or a default folder when that value cannot be
 * read. WSAStartup only sets a process-wide flag, and both look-ups refuse to run before it. Every
 * failure stores the Winsock error as the last error and returns an empty optional.
 */
#include "platform/host_resolution.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/dns_client.h"
#include "platform/environment.h"
#include "platform/path_mapping.h"
#include "platform/registry_api.h"

namespace Quarvel::Platform {

namespace {

constexpr int WSAVERNOTSUPPORTED = 10092;

// Atomic because any thread may call WSAStartup or a look-up; nothing in this file clears it.
std::atomic<bool> g_started{false};

// Returning nullopt_t lets one return statement yield an empty optional of any type.
std::nullopt_t Fail(int error) {
    SetLastError(static_cast<DWORD>(error));
    return std::nullopt;
}

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// One line of the hosts file: an IPv4 address and its names.
struct HostsLine {
    in_addr address{};
    std::vector<std::string> names;
};

std::vector<HostsLine> ReadHostsFile() {
    std::u16string folder;
    if (RegReadString(HKEY_LOCAL_MACHINE, kTcpipParametersKey, u"DataBasePath", &folder,
                      KEY_WOW64_64KEY) != ERROR_SUCCESS) {
        folder = u"%SystemRoot%\\System32\\drivers\\etc";
    }
    std::u16string expanded;
    // The folder may name environment variables such as %SystemRoot%, which are expanded before
    // the path is resolved.
    ExpandEnvironmentStringsW(folder + u"\\hosts", &expanded, 32768);
    ResolvedPath path;
    std::vector<HostsLine> lines;
    // An unresolvable path gives no lines. An unreadable file gives none either, since getline
    // fails at once on a stream that did not open.
    if (ResolveNativeWindowsPath(expanded, &path) != ERROR_SUCCESS) return lines;
    std::ifstream in(path.linuxPath, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::string address;
        HostsLine line;
        // IPv6 lines and malformed addresses are not IPv4 hosts.
        if (!(words >> address) || inet_pton(AF_INET, address.c_str(), &line.address) != 1) {
            continue;
        }
        for (std::string name; words >> name;) line.names.push_back(name);
        // Lines with an address but no names are skipped, so every kept line has a first name for
        // front() to return.
        if (!line.names.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<HostEntry> FromHostsByName(std::string_view name) {
    std::optional<HostEntry> entry;
    for (const HostsLine& line : ReadHostsFile()) {
        for (const std::string& alias : line.names) {
            if (!EqualsNoCase(alias, name)) continue;
            // The first matching line supplies the official name, which is its first name even
            // when the match was an alias. Aliases stay empty.
            if (!entry) entry = HostEntry{line.names.front(), {}, AF_INET, {}};
            entry->addresses.push_back(line.address);
            // Each line adds at most one address, even if the name appears twice on it. Later
            // matching lines add theirs.
            break;
        }
    }
    return entry;
}

std::optional<HostEntry> FromHostsByAddress(in_addr address) {
    for (const HostsLine& line : ReadHostsFile()) {
        if (line.address.s_addr != address.s_addr) continue;
        // Only the first line with this address answers. Its first name becomes the official name
        // and the rest become aliases.
        return HostEntry{line.names.front(),
                         std::vector<std::string>(line.names.begin() + 1, line.names.end()),
                         AF_INET,
                         {address}};
    }
    return std::nullopt;
}

std::optional<HostEntry> FromSystemByName(std::string_view name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // AI_CANONNAME fills ai_canonname of the first result, which becomes the official name.
    // SOCK_STREAM gives one result per address rather than one per socket type.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found);
    // unique_ptr calls freeaddrinfo only when found is not null.
    const std::unique_ptr<addrinfo, AddrInfoDeleter> owner(found);
    // EAI_NODATA, a name without an address, maps to WSANO_DATA. Every other failure maps to
    // WSAHOST_NOT_FOUND.
    if (rc == EAI_NODATA) return Fail(WSANO_DATA);
    if (rc != 0 || found == nullptr) return Fail(WSAHOST_NOT_FOUND);
    HostEntry entry{found->ai_canonname ? found->ai_canonname : std::string(name), {}, AF_INET, {}};
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        entry.addresses.push_back(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
    }
    return entry;
}

std::optional<HostEntry> FromSystemByAddress(in_addr address) {
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    socket.sin_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of returning its numeric text.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socket), sizeof socket, host, sizeof host,
                    nullptr, 0, NI_NAMEREQD) != 0) {
        return Fail(WSAHOST_NOT_FOUND);
    }
    return HostEntry{host, {}, AF_INET, {address}};
}

}  // namespace

int WSAStartup(WORD version) {
    // Only the low byte, the major version, is checked: 0x0202 passes and 0x0101 gets 10092.
    if ((version & 0xFF) < 2) return WSAVERNOTSUPPORTED;
    g_started = true;
    return 0;
}

std::optional<HostEntry> GetHostByName(std::string_view name) {
    if (!g_started) return Fail(WSANOTINITIALISED);
    in_addr literal{};
    if (inet_pton(AF_INET, std::string(name).c_str(), &literal) == 1) {
        return HostEntry{std::string(name), {}, AF_INET, {literal}};
    }
    if (auto entry = FromHostsByName(name)) return entry;
    if (ImageDnsServer()) return Fail(WSAHOST_NOT_FOUND);
    return FromSystemByName(name);
}

std::optional<HostEntry> GetHostByAddr(const void* address, int length, int type) {
    if (!g_started) return Fail(WSANOTINITIALISED);
    // Only 4-byte AF_INET addresses are looked up; anything else is not found.
    if (address == nullptr || type != AF_INET || length != 4) return Fail(WSAHOST_NOT_FOUND);
    in_addr ipv4{};
    // memcpy reads the bytes whatever the alignment of address.
    std::memcpy(&ipv4, address, 4);
    if (auto entry = FromHostsByAddress(ipv4)) return entry;
    if (ImageDnsServer()) return Fail(WSAHOST_NOT_FOUND);
    return FromSystemByAddress(ipv4);
}

}  // namespace Quarvel::Platform
