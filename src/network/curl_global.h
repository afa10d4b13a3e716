// libcurl's process-wide initialisation, done once before the first curl handle is made.
#pragma once

namespace Quarvel::Network::detail {

void EnsureCurlGlobalInit();

}  // namespace Quarvel::Network::detail
