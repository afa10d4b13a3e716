#include "network/download_service.h"

#include "common/feature_switches.h"
#include "network/assistant_http.h"

namespace Quarvel::Network {

namespace {

// What the report adapter needs of one DownloadToFile call; lives on the caller's stack.
struct ReportContext {
    const char16_t* url;
    const char16_t* file;
    DownloadProgressProc progress;
    std::uint32_t context;
};

// received × 100 / total in 64 bits, so that no size overflows. Without a content length a
// progress report says 0 and the completion report 100.
std::int32_t Percent(std::int32_t kind, std::uint32_t received, std::uint32_t total) {
    if (total == 0) return kind == DownloadFinished ? 100 : 0;
    return static_cast<std::int32_t>(std::uint64_t{received} * 100 / total);
}

std::int32_t ReportAdapter(void* context, std::int32_t kind, std::uint32_t value,
                           std::uint32_t total) {
    if (context == nullptr) return 1;
    const auto* report = static_cast<const ReportContext*>(context);
    DownloadProgressInfo info{};
    info.url = report->url;
    info.file = report->file;
    info.context = report->context;
    info.total = static_cast<std::int32_t>(total);
    if (kind == DownloadProgress || kind == DownloadFinished) {
        info.received = static_cast<std::int32_t>(value);
        info.percent = Percent(kind, value, total);
        info.running = true;
    } else {
        // A failure report carries no progress: received and percent stay 0.
        info.running = false;
    }
    if (report->progress != nullptr) report->progress(&info);
    return 1;
}

// The shared agent with the relax flag set from switch 1001; null (E_FAIL for the caller)
// while its session cannot be opened.
AssistantHttp* PreparedAgent() {
    try {
        AssistantHttp& agent = SharedAssistantHttp();
        agent.SetRelaxCertificateChecks(GetFeatureSwitch(kSwitchRelaxCertificates) != 0);
        return &agent;
    } catch (const WinHttpAgentError&) {
        return nullptr;
    }
}

}  // namespace

HRESULT DownloadToString(std::u16string_view url, std::string& body) {
    AssistantHttp* agent = PreparedAgent();
    if (agent == nullptr) return E_FAIL;
    return agent->Get(url, {}, body);
}

HRESULT DownloadToFile(std::u16string_view url, std::u16string_view file,
                       DownloadProgressProc progress, std::uint32_t context) {
    AssistantHttp* agent = PreparedAgent();
    if (agent == nullptr) return E_FAIL;
    const std::u16string urlText(url);
    const std::u16string fileText(file);
    ReportContext report{urlText.c_str(), fileText.c_str(), progress, context};
    return agent->Download(url, file, &ReportAdapter, &report);
}

}  // namespace Quarvel::Network
