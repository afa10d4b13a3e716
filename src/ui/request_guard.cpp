#include "ui/request_guard.h"

#include "common/text_convert.h"
#include "ui/launch_codes.h"

namespace Quarvel::UI {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

RequestGuard::RequestGuard(int port, std::string secret)
    : host_("127.0.0.1:" + std::to_string(port)),
      origin_("http://" + host_),
      cookieName_("norvale-session-" + std::to_string(port)),
      secret_(std::move(secret)) {}

bool RequestGuard::FromOwnPage(const HeaderList& headers) const {
    int hosts = 0;
    int origins = 0;
    bool hostMatches = false;
    bool originMatches = false;
    for (const auto& [name, value] : headers) {
        if (EqualsNoCase(name, "Host")) {
            ++hosts;
            // The last header of each name decides the match, but any duplicate fails the check
            // through the counts anyway.
            hostMatches = value == host_;
        } else if (EqualsNoCase(name, "Origin")) {
            ++origins;
            originMatches = value == origin_;
        }
    }
    return hosts == 1 && hostMatches && (origins == 0 || (origins == 1 && originMatches));
}

bool RequestGuard::CarriesSecret(const HeaderList& headers) const {
    bool found = false;
    for (const auto& [name, value] : headers) {
        if (!EqualsNoCase(name, "Cookie")) continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string_view pair = Trim(rest.substr(0, end));
            // A value with no ';' left is the last pair and ends the loop.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos) continue;
            // Every cookie of this name is looked at: another page on 127.0.0.1 can set one.
            if (Trim(pair.substr(0, equals)) == cookieName_ &&
                ConstantTimeEquals(Trim(pair.substr(equals + 1)), secret_)) {
                found = true;
            }
        }
    }
    return found;
}

std::string RequestGuard::SessionCookie() const {
    // Without Expires or Max-Age, the cookie lasts only for the browser session.
    return cookieName_ + "=" + secret_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace Quarvel::UI
