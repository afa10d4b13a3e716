// The admission rule of the loopback bridge: a request is served only when it comes from the
// page's own origin and carries the run's session secret. Anything else is refused with 403
// before any command runs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quarvel::UI {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class RequestGuard {
  public:
    RequestGuard(int port, std::string secret);

    // "127.0.0.1:<port>" and "http://127.0.0.1:<port>".
    const std::string& Host() const { return host_; }
    const std::string& Origin() const { return origin_; }
    // The cookie that carries the secret; the port in its name keeps runs on other ports apart.
    const std::string& CookieName() const { return cookieName_; }
    const std::string& Secret() const { return secret_; }

    // Exactly one Host header, exactly Host(); and, when Origin headers are present, exactly one,
    // exactly Origin(). Header names compare without regard to case.
    bool FromOwnPage(const HeaderList& headers) const;
    // Some cookie of CookieName() holds the secret.
    bool CarriesSecret(const HeaderList& headers) const;
    // The Set-Cookie value that hands the secret to the page: HttpOnly, so page script cannot
    // read it, and SameSite=Strict, so requests from other sites do not carry it.
    std::string SessionCookie() const;

  private:
    std::string host_;
    std::string origin_;
    std::string cookieName_;
    std::string secret_;
};

}  // namespace Quarvel::UI
