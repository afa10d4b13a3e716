// Records what a transfer reports to its DownloadCallback, and can stop it at the first
// progress report.
#pragma once

#include <cstdint>
#include <vector>

#include "network/winhttp_agent.h"

namespace Quarvel::Network::Testing {

struct DownloadReport {
    std::int32_t kind;
    std::uint32_t value;
    std::uint32_t total;
};

class DownloadRecorder {
  public:
    bool stopAtFirstProgress = false;
    std::vector<DownloadReport> reports;

    static std::int32_t Callback(void* self, std::int32_t kind, std::uint32_t value,
                                 std::uint32_t total) {
        auto* recorder = static_cast<DownloadRecorder*>(self);
        recorder->reports.push_back({kind, value, total});
        return recorder->stopAtFirstProgress && kind == DownloadProgress ? 0 : 1;
    }

    std::size_t Count(std::int32_t kind) const {
        std::size_t count = 0;
        for (const DownloadReport& report : reports) count += report.kind == kind ? 1 : 0;
        return count;
    }
};

}  // namespace Quarvel::Network::Testing
