#include "network/proxy_rules.h"

#include <charconv>
#include <vector>

#include "common/text_convert.h"

namespace Quarvel::Network::detail {

namespace {

std::vector<std::string> SplitList(std::u16string_view list) {
    std::vector<std::string> entries;
    std::string current;
    for (const char c : Utf16ToUtf8(list)) {
        // Semicolons, commas and white space all separate entries, and runs of them produce no
        // empty entries.
        if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty()) entries.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) entries.push_back(std::move(current));
    return entries;
}

// '*' stands for any run of characters; letters compare without case.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
    // Backtracking match: on a mismatch after a '*', the star absorbs one more text character and
    // matching resumes. For "*.lan" against "pc.lan", the star takes "p", then "pc", before ".lan"
    // matches.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && EqualsNoCase(pattern.substr(p, 1), text.substr(t, 1))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Splits "host:port" (or "[v6]:port"); the port is 0 when absent or not a number.
std::string_view SplitPort(std::string_view entry, std::uint16_t* port) {
    *port = 0;
    const std::size_t colon = entry.rfind(':');
    // A ']' after the last colon means that colon sits inside a bracketed IPv6 address with no
    // port.
    if (colon == std::string_view::npos || entry.find(']', colon) != std::string_view::npos) {
        return entry;
    }
    const std::string_view digits = entry.substr(colon + 1);
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A non-numeric or out-of-range port, as in "host:99999", leaves the whole entry as the
    // pattern with port 0.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return entry;
    }
    *port = value;
    return entry.substr(0, colon);
}

}  // namespace

bool ProxyBypassed(std::u16string_view bypass, bool secure, std::string_view host,
                   std::uint16_t port) {
    const std::string_view scheme = secure ? "https" : "http";
    for (std::string_view entry : SplitList(bypass)) {
        if (EqualsNoCase(entry, "<local>")) {
            // "<local>" bypasses only hosts without a dot.
            if (host.find('.') == std::string_view::npos) return true;
            continue;
        }
        if (const std::size_t sep = entry.find("://"); sep != std::string_view::npos) {
            // An entry with a scheme applies only to that scheme; one without a scheme applies to
            // both.
            if (!EqualsNoCase(entry.substr(0, sep), scheme)) continue;
            entry.remove_prefix(sep + 3);
        }
        std::uint16_t entryPort = 0;
        const std::string_view pattern = SplitPort(entry, &entryPort);
        // An entry without a port matches any port; one with a port must match it exactly.
        if (entryPort != 0 && entryPort != port) continue;
        if (WildcardMatch(pattern, host)) return true;
    }
    return false;
}

std::string CurlProxyFor(const ProxySetting& setting, bool secure, std::string_view host,
                         std::uint16_t port) {
    if (setting.accessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return {};
    if (ProxyBypassed(setting.bypass, secure, host, port)) return {};
    const std::string_view scheme = secure ? "https" : "http";
    std::string generic;
    for (std::string_view entry : SplitList(setting.proxy)) {
        const std::size_t equals = entry.find('=');
        const bool scoped = equals != std::string_view::npos;
        // A scheme-scoped entry such as "https=p2:3128" applies only when its scheme matches the
        // transfer's.
        if (scoped && !EqualsNoCase(entry.substr(0, equals), scheme)) continue;
        if (scoped) entry.remove_prefix(equals + 1);
        // WinHTTP speaks plain HTTP to its proxies.
        if (const std::size_t sep = entry.find("://"); sep != std::string_view::npos) {
            // Entries naming any proxy scheme other than http are skipped.
            if (!EqualsNoCase(entry.substr(0, sep), "http")) continue;
            entry.remove_prefix(sep + 3);
        }
        std::uint16_t proxyPort = 0;
        const std::string_view proxyHost = SplitPort(entry, &proxyPort);
        if (proxyHost.empty()) continue;
        std::string url = "http://" + std::string(proxyHost) + ":" +
                          std::to_string(proxyPort != 0 ? proxyPort : INTERNET_DEFAULT_HTTP_PORT);
        if (scoped) return url;
        if (generic.empty()) generic = std::move(url);
    }
    return generic;
}

}  // namespace Quarvel::Network::detail
