/*
 * Answers WinINet's connectivity queries from the Linux host. InternetGetConnectedState combines
 * an override stored in the image database's network_state table with a live check of interfaces
 * and /proc/net/route. InternetCheckConnectionW parses the URL, resolves its host and tries a
 * bounded TCP connect to each address until one succeeds. GetConnectedOverride reports Auto when
 * there is no image or the database fails.
 */
#include "platform/network_state.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/dns_client.h"
#include "platform/host_resolution.h"
#include "platform/image_database.h"
#include "platform/internet_settings.h"
#include "platform/machine_image.h"
#include "platform/unique_fd.h"

namespace Quarvel::Platform {

namespace {

// The table is created inside each transaction, so a fresh image needs no setup before the first
// read or write.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS network_state (name TEXT PRIMARY KEY, value TEXT NOT NULL)";

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool InterfaceWithAddressUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    const std::unique_ptr<ifaddrs, IfAddrsDeleter> owner(list);
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        // Only an up, running interface other than loopback with an IPv4 address counts; IPv6-only
        // links are not seen.
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && (flags & IFF_UP) &&
            (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
            return true;
        }
    }
    return false;
}

// A default IPv4 route that leaves through an interface other than loopback.
bool DefaultRouteExists() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the column heads
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface;
        std::string destination;
        if (fields >> iface >> destination && destination == "00000000" && iface != "lo") {
            return true;
        }
    }
    return false;
}

bool RealConnection() {
    return InterfaceWithAddressUp() && DefaultRouteExists();
}

struct UrlTarget {
    std::string host;
    std::uint16_t port = 0;
};

// scheme://[user@]host[:port][/...]; ERROR_INTERNET_* when the URL does not split.
DWORD SplitUrl(std::u16string_view wideUrl, UrlTarget* target) {
    const std::string url = Utf16ToUtf8(wideUrl);
    const auto schemeEnd = url.find("://");
    // A URL such as "//host" or "://host" fails here; the scheme sets the default port, and an
    // explicit port overrides it below.
    if (schemeEnd == std::string::npos || schemeEnd == 0) return ERROR_INTERNET_INVALID_URL;
    const std::string scheme = AsciiLower(url.substr(0, schemeEnd));
    if (scheme == "http") {
        target->port = 80;
    } else if (scheme == "https") {
        target->port = 443;
    } else if (scheme == "ftp") {
        target->port = 21;
    } else {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    std::string authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    // The text after the last ':' must be exactly a port from 1 to 65535: example.com:8443 gives
    // 8443, while "host:", port 0, or 70000 (a from_chars range error) is an invalid URL.
    if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        std::uint16_t port = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (ec != std::errc() || end != digits.data() + digits.size() || port == 0) {
            return ERROR_INTERNET_INVALID_URL;
        }
        target->port = port;
        authority.resize(colon);
    }
    if (authority.empty()) return ERROR_INTERNET_INVALID_URL;
    target->host = authority;
    return ERROR_SUCCESS;
}

// The addresses of the host: the local resolver, then the DNS client.
std::vector<in_addr> Addresses(const std::string& host) {
    WSAStartup(0x0202);
    // GetHostByName is tried first; only when it finds nothing does DnsQueryA run, and only its A
    // records are kept.
    if (const auto entry = GetHostByName(host)) return entry->addresses;
    std::vector<DnsRecord> records;
    std::vector<in_addr> addresses;
    if (DnsQueryA(host, DNS_TYPE_A, DNS_QUERY_STANDARD, &records) == ERROR_SUCCESS) {
        for (const DnsRecord& record : records) {
            if (record.type == DNS_TYPE_A) addresses.push_back(record.ipv4);
        }
    }
    return addresses;
}

// 0 when a TCP connection was made within the time-out.
DWORD ConnectOnce(in_addr address, std::uint16_t port) {
    // The socket is non-blocking, so connect returns EINPROGRESS and the wait can be bounded by
    // kCheckConnectionTimeout (10 s); UniqueFd closes the socket on every return.
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return ERROR_INTERNET_CANNOT_CONNECT;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        return ERROR_SUCCESS;
    }
    if (errno != EINPROGRESS) return ERROR_INTERNET_CANNOT_CONNECT;
    pollfd wait{socket.Get(), POLLOUT, 0};
    const int ready = ::poll(
        &wait, 1, static_cast<int>(std::chrono::milliseconds(kCheckConnectionTimeout).count()));
    // poll returns 0 on time-out; otherwise SO_ERROR tells whether the pending connect succeeded
    // or failed.
    if (ready == 0) return ERROR_INTERNET_TIMEOUT;
    int error = 0;
    socklen_t length = sizeof error;
    if (ready < 0 || ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
        error != 0) {
        return ERROR_INTERNET_CANNOT_CONNECT;
    }
    return ERROR_SUCCESS;
}

}  // namespace

ConnectedOverride GetConnectedOverride() {
    MachineImage* image = TryCurrentMachine();
    if (image == nullptr) return ConnectedOverride::Auto;
    sqlite3* db = image->Database();
    // Even the read takes a write transaction, because it may create the table; any failure falls
    // back to Auto.
    ImageTransaction transaction(db, ImageTransaction::Kind::Write);
    if (!transaction.Begun() || ExecSql(db, kSchema) != SQLITE_OK) return ConnectedOverride::Auto;
    Statement select(db, "SELECT value FROM network_state WHERE name = 'connected'");
    ConnectedOverride state = ConnectedOverride::Auto;
    if (select.Step() == SQLITE_ROW) {
        const std::string value = select.Text(0);
        // Any other stored text, including "auto", reads as Auto.
        if (value == "yes") state = ConnectedOverride::Yes;
        if (value == "no") state = ConnectedOverride::No;
    }
    transaction.Commit();
    return state;
}

LONG SetConnectedOverride(ConnectedOverride state) {
    MachineImage* image = TryCurrentMachine();
    if (image == nullptr) return static_cast<LONG>(RegistryWriteError());
    sqlite3* db = image->Database();
    ImageTransaction transaction(db, ImageTransaction::Kind::Write);
    if (!transaction.Begun() || ExecSql(db, kSchema) != SQLITE_OK) {
        return static_cast<LONG>(RegistryWriteError());
    }
    // Auto is stored as the text "auto" rather than by deleting the row; GetConnectedOverride maps
    // it back to Auto.
    const char* value = state == ConnectedOverride::Yes  ? "yes"
                        : state == ConnectedOverride::No ? "no"
                                                         : "auto";
    Statement set(db,
                  "INSERT OR REPLACE INTO network_state (name, value) VALUES ('connected', ?1)");
    set.Bind(1, std::string_view(value));
    // If the insert does not finish, Commit is never called and the write error is returned.
    if (set.Step() != SQLITE_DONE || transaction.Commit() != SQLITE_OK) {
        return static_cast<LONG>(RegistryWriteError());
    }
    return ERROR_SUCCESS;
}

BOOL InternetGetConnectedState(DWORD* flags, DWORD) {
    const ConnectedOverride state = GetConnectedOverride();
    // Yes skips the live check, No forces offline, and Auto checks interfaces and routes.
    const bool connected =
        state == ConnectedOverride::Yes || (state == ConnectedOverride::Auto && RealConnection());
    DWORD result = 0;
    if (connected) {
        result = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
        IEProxyConfig proxy;
        // The proxy flag is added only when online and the current user's IE proxy configuration
        // has a proxy set.
        if (GetIEProxyConfigForCurrentUser(&proxy) && proxy.proxy) {
            result |= INTERNET_CONNECTION_PROXY;
        }
    }
    if (flags) *flags = result;
    return connected ? TRUE : FALSE;
}

BOOL InternetCheckConnectionW(std::u16string_view url, DWORD, DWORD) {
    UrlTarget target;
    if (const DWORD error = SplitUrl(url, &target); error != ERROR_SUCCESS) return Fail(error);
    // The URL is checked first, so a malformed URL reports its own error even while the override
    // is No; Yes does not skip the real probe.
    if (GetConnectedOverride() == ConnectedOverride::No) return Fail(ERROR_INTERNET_DISCONNECTED);
    const std::vector<in_addr> addresses = Addresses(target.host);
    if (addresses.empty()) return Fail(ERROR_INTERNET_NAME_NOT_RESOLVED);
    // The last address's error is kept: a time-out on the first address and a refusal on the
    // second report ERROR_INTERNET_CANNOT_CONNECT.
    DWORD error = ERROR_INTERNET_CANNOT_CONNECT;
    for (const in_addr address : addresses) {
        error = ConnectOnce(address, target.port);
        if (error == ERROR_SUCCESS) return TRUE;
    }
    return Fail(error);
}

}  // namespace Quarvel::Platform
