// The DNS client of the machine (DnsQuery_A): real queries, sent to the DNS server of the
// image's connection (HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters "NameServer")
// when one is set, else to the servers of the Linux system resolver.
//
// NameServer holds addresses separated by spaces or commas, as Windows keeps it; the first one
// is asked. As an extension of the machine, an entry may carry a port ("127.0.0.1:5353"), so
// that a test can run its server on an unprivileged port.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

using DNS_STATUS = LONG;
inline constexpr WORD DNS_TYPE_A = 1;
inline constexpr WORD DNS_TYPE_CNAME = 5;
inline constexpr WORD DNS_TYPE_PTR = 12;
inline constexpr DWORD DNS_QUERY_STANDARD = 0;
inline constexpr DNS_STATUS DNS_ERROR_RCODE_SERVER_FAILURE = 9002;
inline constexpr DNS_STATUS DNS_ERROR_RCODE_NAME_ERROR = 9003;
inline constexpr DNS_STATUS DNS_INFO_NO_RECORDS = 9501;
inline constexpr DNS_STATUS ERROR_TIMEOUT = 1460;

inline constexpr char16_t kTcpipParametersKey[] =
    u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// One record of the answer section, in the server's order.
struct DnsRecord {
    std::string name;
    WORD type = 0;
    std::uint32_t ttl = 0;
    in_addr ipv4{};      // DNS_TYPE_A
    std::string target;  // DNS_TYPE_PTR, DNS_TYPE_CNAME
};

// 0 with the records of the answer; DNS_ERROR_RCODE_NAME_ERROR for a name the server does not
// know, DNS_INFO_NO_RECORDS when it has no record of the type, ERROR_TIMEOUT when no server
// answers, ERROR_INVALID_NAME for an empty or malformed name. The list is freed with the
// vector (DnsRecordListFree).
DNS_STATUS DnsQueryA(std::string_view name, WORD type, DWORD options,
                     std::vector<DnsRecord>* records);

// The server the image names (address and port, 53 unless given); nullopt when none is set.
std::optional<sockaddr_in> ImageDnsServer();
// Parses "a.b.c.d" or "a.b.c.d:port"; nullopt for anything else.
std::optional<sockaddr_in> ParseDnsServer(std::string_view text);
// Writes NameServer ("" clears it); ERROR_INVALID_PARAMETER for text ParseDnsServer refuses.
LONG SetImageDnsServer(std::string_view server);

}  // namespace Quarvel::Platform
