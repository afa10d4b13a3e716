#include "network/curl_global.h"

#include <curl/curl.h>

namespace Quarvel::Network::detail {

void EnsureCurlGlobalInit() {
    // curl_global_init is not thread-safe by itself; a function-local static runs it once.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    static_cast<void>(initialised);
}

}  // namespace Quarvel::Network::detail
