/*
 * Resolves a host name or dotted IPv4 text into dotted IPv4 strings. Names containing a letter go
 * through the host lookup and numeric text through the reverse lookup. Only when neither yields an
 * entry does a DNS A query supply at most one address.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/dns_client.h"
#include "platform/host_resolution.h"
#include "system/network_diagnostics.h"

namespace Quarvel::System::Network {

namespace {

// Winsock is started by the first look-up and stays started for the rest of the run.
void StartWinsockOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Platform::WSAStartup(0x0202); });
}

bool HasAsciiLetter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalpha(c) != 0; });
}

}  // namespace

std::vector<std::string> ResolveHost(const std::string& name) {
    StartWinsockOnce();
    std::optional<Platform::HostEntry> entry;
    if (HasAsciiLetter(name)) {
        entry = Platform::GetHostByName(name);
    } else {
        const in_addr_t address = ::inet_addr(name.c_str());
        if (address != INADDR_NONE) entry = Platform::GetHostByAddr(&address, 4, AF_INET);
    }
    std::vector<std::string> addresses;
    if (entry) {
        // An entry of another address family gives an empty list, and DNS is not tried.
        if (entry->addressType != AF_INET) return addresses;
        for (const in_addr address : entry->addresses) addresses.emplace_back(::inet_ntoa(address));
        return addresses;
    }
    std::vector<Platform::DnsRecord> records;
    if (Platform::DnsQueryA(name, Platform::DNS_TYPE_A, Platform::DNS_QUERY_STANDARD, &records) ==
        ERROR_SUCCESS) {
        const auto first = std::find_if(records.begin(), records.end(), [](const auto& record) {
            return record.type == Platform::DNS_TYPE_A;
        });
        // Only the first A record is kept.
        if (first != records.end()) addresses.emplace_back(::inet_ntoa(first->ipv4));
    }
    return addresses;
}

}  // namespace Quarvel::System::Network
