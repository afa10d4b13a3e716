// The program's download service: the one shared AssistantHttp agent and the two entry
// operations that every transfer of the program goes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Network {

struct DownloadProgressInfo {
    const char16_t* url;
    const char16_t* file;
    std::int32_t received;
    std::int32_t total;
    // received × 100 / total. Without a content length: 0 in progress reports, 100 in the
    // completion report. 0 in failure reports.
    std::int32_t percent;
    bool running;
    std::uint32_t context;
};

using DownloadProgressProc = bool (*)(DownloadProgressInfo* info);

HRESULT DownloadToString(std::u16string_view url, std::string& body);
HRESULT DownloadToFile(std::u16string_view url, std::u16string_view file,
                       DownloadProgressProc progress, std::uint32_t context);

}  // namespace Quarvel::Network
