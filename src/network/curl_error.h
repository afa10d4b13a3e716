// The WinHTTP error code that stands for a curl transfer result.
#pragma once

#include <curl/curl.h>

#include "common/win32_types.h"

namespace Quarvel::Network::detail {

DWORD WinHttpErrorFromCurl(CURLcode code);

}  // namespace Quarvel::Network::detail
