#include "network/auto_proxy.h"

#include <curl/curl.h>

#include <memory>

#include "common/text_convert.h"
#include "network/curl_global.h"

namespace Quarvel::Network::detail {

namespace {

constexpr std::size_t kMaxScriptSize = 1024 * 1024;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

std::size_t CollectScript(char* data, std::size_t size, std::size_t count, void* out) {
    auto* script = static_cast<std::string*>(out);
    const std::size_t bytes = size * count;
    if (script->size() + bytes > kMaxScriptSize) return CURL_WRITEFUNC_ERROR;
    script->append(data, bytes);
    return bytes;
}

bool DownloadScript(const std::u16string& url, const std::string& userAgent,
                    const Timeouts& timeouts, std::string* script) {
    EnsureCurlGlobalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return false;
    const std::string narrowUrl = Utf16ToUtf8(url);
    curl_easy_setopt(easy.get(), CURLOPT_URL, narrowUrl.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT,
                     userAgent.empty() ? nullptr : userAgent.c_str());
    if (timeouts.connect > 0) {
        curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(timeouts.connect));
    }
    if (timeouts.receive > 0) {
        // No byte for the receive time-out ends the download.
        curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>((timeouts.receive + 999) / 1000));
    }
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &CollectScript);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, script);
    if (curl_easy_perform(easy.get()) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
}

}  // namespace

DWORD AutoProxyResolver::Resolve(const std::u16string& scriptUrl, const std::string& userAgent,
                                 const Timeouts& timeouts, PacDecision* decision) {
    std::lock_guard lock(mutex_);
    auto found = outcomes_.find(scriptUrl);
    if (found == outcomes_.end()) {
        std::pair<DWORD, PacDecision> outcome{ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, {}};
        std::string script;
        if (DownloadScript(scriptUrl, userAgent, timeouts, &script)) {
            const std::optional<PacDecision> evaluated = EvaluateConstantPacScript(script);
            outcome = evaluated ? std::pair{ERROR_SUCCESS, *evaluated}
                                : std::pair{ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, PacDecision{}};
        }
        found = outcomes_.emplace(scriptUrl, std::move(outcome)).first;
    }
    *decision = found->second.second;
    return found->second.first;
}

}  // namespace Quarvel::Network::detail
