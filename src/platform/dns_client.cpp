/*
 * Sends DNS queries through the libc resolver and turns the answer section into DnsRecord values.
 * DnsQueryA builds a fresh resolver state for each call and points it at the image's NameServer
 * entry when one parses. It bounds the retries, runs res_nquery into a 64 KiB buffer and passes
 * the bytes to ParseAnswer; resolver failures go through StatusOfFailure. ParseDnsServer is shared
 * by ImageDnsServer, which reads the registry, and SetImageDnsServer, which checks text before
 * writing it.
 */
#include "platform/dns_client.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <charconv>
#include <cstring>

#include "common/text_convert.h"
#include "platform/registry_api.h"

namespace Quarvel::Platform {

namespace {

// A DNS answer fits in 64 KiB (TCP is used when the UDP answer is cut).
constexpr std::size_t kAnswerBytes = 65536;

// The resolver state of one query; closed on destruction.
class ResolverState {
  public:
    // The result of res_ninit decides whether the destructor calls res_nclose, so a state that
    // failed to initialize is never closed.
    ResolverState() { initialized_ = res_ninit(&state_) == 0; }
    ~ResolverState() {
        if (initialized_) res_nclose(&state_);
    }
    ResolverState(const ResolverState&) = delete;
    ResolverState& operator=(const ResolverState&) = delete;

    bool Initialized() const { return initialized_; }
    res_state Get() { return &state_; }

  private:
    struct __res_state state_ {};
    bool initialized_ = false;
};

// Maps the h_errno of a failed query. Any code other than the three listed here, such as
// NO_RECOVERY, becomes a server failure.
DNS_STATUS StatusOfFailure(int herr) {
    switch (herr) {
        case HOST_NOT_FOUND:
            return DNS_ERROR_RCODE_NAME_ERROR;
        case NO_DATA:
            return DNS_INFO_NO_RECORDS;
        case TRY_AGAIN:
            return ERROR_TIMEOUT;
        default:
            return DNS_ERROR_RCODE_SERVER_FAILURE;
    }
}

// Records are appended in answer order. An A record whose data is not exactly 4 bytes, or a PTR or
// CNAME whose name does not uncompress, is skipped. A header or record that does not parse fails
// the whole answer, and records appended before it stay in the vector.
DNS_STATUS ParseAnswer(const unsigned char* answer, int length, std::vector<DnsRecord>* records) {
    ns_msg message;
    if (ns_initparse(answer, length, &message) != 0) return DNS_ERROR_RCODE_SERVER_FAILURE;
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) != 0) return DNS_ERROR_RCODE_SERVER_FAILURE;
        DnsRecord record;
        record.name = ns_rr_name(rr);
        record.type = static_cast<WORD>(ns_rr_type(rr));
        record.ttl = ns_rr_ttl(rr);
        if (record.type == DNS_TYPE_A) {
            if (ns_rr_rdlen(rr) != 4) continue;
            std::memcpy(&record.ipv4, ns_rr_rdata(rr), 4);
        } else if (record.type == DNS_TYPE_PTR || record.type == DNS_TYPE_CNAME) {
            char target[NS_MAXDNAME];
            // Compressed names point back into earlier parts of the message, so the uncompress
            // call needs the message's start and end, not only the record data.
            if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(rr),
                                   target, sizeof target) < 0) {
                continue;
            }
            record.target = target;
        }
        records->push_back(std::move(record));
    }
    // An empty answer section, or one whose every record was skipped, reports DNS_INFO_NO_RECORDS
    // rather than success.
    return records->empty() ? DNS_INFO_NO_RECORDS : ERROR_SUCCESS;
}

}  // namespace

std::optional<sockaddr_in> ParseDnsServer(std::string_view text) {
    std::string_view host = text;
    std::uint16_t port = 53;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view digits = text.substr(colon + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (ec != std::errc() || end != digits.data() + digits.size() || port == 0) {
            return std::nullopt;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton with AF_INET accepts only dotted-decimal text, so a host name is refused here.
    if (inet_pton(AF_INET, std::string(host).c_str(), &address.sin_addr) != 1) return std::nullopt;
    return address;
}

std::optional<sockaddr_in> ImageDnsServer() {
    std::u16string value;
    if (RegReadString(HKEY_LOCAL_MACHINE, kTcpipParametersKey, u"NameServer", &value,
                      KEY_WOW64_64KEY) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::string servers = Utf16ToUtf8(value);
    const auto start = servers.find_first_not_of(" ,");
    if (start == std::string::npos) return std::nullopt;
    const auto end = servers.find_first_of(" ,", start);
    return ParseDnsServer(std::string_view(servers).substr(start, end - start));
}

LONG SetImageDnsServer(std::string_view server) {
    // Empty text skips parsing so that it is written, which clears the value.
    if (!server.empty() && !ParseDnsServer(server)) return ERROR_INVALID_PARAMETER;
    return RegWriteString(HKEY_LOCAL_MACHINE, kTcpipParametersKey, u"NameServer",
                          Utf8ToUtf16(server), REG_SZ, KEY_WOW64_64KEY);
}

DNS_STATUS DnsQueryA(std::string_view name, WORD type, DWORD, std::vector<DnsRecord>* records) {
    if (records == nullptr) return ERROR_INVALID_PARAMETER;
    records->clear();
    // A NUL inside the name would cut it short at c_str, so it is refused along with empty and
    // over-long names. records is already cleared, so the caller sees an empty list on every
    // failure.
    if (name.empty() || name.size() >= NS_MAXDNAME || name.find('\0') != std::string_view::npos) {
        return ERROR_INVALID_NAME;
    }
    ResolverState state;
    const std::optional<sockaddr_in> server = ImageDnsServer();
    if (!state.Initialized()) return ERROR_TIMEOUT;
    // Setting nscount to 1 asks only the image's server. Without one, the resolver keeps the
    // servers that res_ninit loaded.
    if (server) {
        state.Get()->nscount = 1;
        state.Get()->nsaddr_list[0] = *server;
    }
    // Bounded: two tries of two seconds per server.
    state.Get()->retrans = 2;
    state.Get()->retry = 2;
    std::vector<unsigned char> answer(kAnswerBytes);
    const int length = res_nquery(state.Get(), std::string(name).c_str(), ns_c_in, type,
                                  answer.data(), static_cast<int>(answer.size()));
    // The failure code is read from this state object's res_h_errno, not from the global h_errno.
    if (length < 0) return StatusOfFailure(state.Get()->res_h_errno);
    return ParseAnswer(answer.data(), length, records);
}

}  // namespace Quarvel::Platform
