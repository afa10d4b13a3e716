// The proxy auto-configuration of one session: downloads a script (directly, never through a
// proxy), evaluates it (pac_script.h) and remembers the outcome per script URL for the life of
// the session, so that a transfer does not fetch the script again.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "network/internet_object.h"
#include "network/pac_script.h"

namespace Quarvel::Network::detail {

class AutoProxyResolver {
  public:
    // Win32 code: ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT
    // or 0 with the decision.
    DWORD Resolve(const std::u16string& scriptUrl, const std::string& userAgent,
                  const Timeouts& timeouts, PacDecision* decision);

  private:
    std::mutex mutex_;
    std::map<std::u16string, std::pair<DWORD, PacDecision>> outcomes_;
};

}  // namespace Quarvel::Network::detail
