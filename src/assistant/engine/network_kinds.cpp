/*
 * Implements the "host", "dns" and "url" kinds. The host kind works in steps that share hosts_:
 * BeginCheck loads the hosts file, Check and Fix test and edit that loaded text one entry at a
 * time, and EndFix writes the text back only when the load succeeded. The dns and url kinds can
 * only check.
 */
#include "assistant/engine/network_kinds.h"

#include <algorithm>
#include <vector>

#include "assistant/engine/wow64_view_guard.h"
#include "common/text_convert.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"
#include "system/network_diagnostics.h"

namespace Quarvel::Assistant {

namespace {

std::u16string HostsFilePath() {
    return Network::ExpandEnvironment(u"%windir%\\system32\\drivers\\etc\\hosts");
}

// The "|"-separated list: parts between two separators count even when empty; an empty part
// after the last separator does not.
std::vector<std::string> SplitAllowed(const std::string& list) {
    std::vector<std::string> parts;
    // Example: "a||b|" gives "a", "", "b". An empty "ip" attribute gives no parts, so any resolved
    // address then fails the check.
    std::size_t start = 0;
    for (std::size_t bar = list.find('|'); bar != std::string::npos; bar = list.find('|', start)) {
        parts.push_back(list.substr(start, bar - start));
        start = bar + 1;
    }
    if (start < list.size()) parts.push_back(list.substr(start));
    return parts;
}

}  // namespace

CheckStatus CheckFixHost::BeginCheck() {
    // Without an entry the guard turns redirection off whenever the process runs under WOW64, so a
    // 32-bit process reads the real system32 copy of the file.
    Wow64ViewGuard guard;
    std::string bytes;
    if (Failed(
            Network::ReadFileToString(HostsFilePath(), bytes, Platform::FILE_ATTRIBUTE_NORMAL))) {
        // Clearing loaded_ makes a later EndFix refuse to write.
        loaded_ = false;
        return CheckStatus::Failed;
    }
    hosts_.Load(std::move(bytes));
    loaded_ = true;
    return CheckStatus::Ok;
}

CheckStatus CheckFixHost::Check(Model::ConfigEntry& entry) {
    // An entry passes only when no line of the loaded text maps its text.
    return hosts_.Maps(entry.text) ? CheckStatus::Failed : CheckStatus::Ok;
}

CheckStatus CheckFixHost::Fix(Model::ConfigEntry& entry) {
    hosts_.RemoveMappings(entry.text);
    return CheckStatus::Ok;
}

CheckStatus CheckFixHost::EndFix() {
    if (!loaded_) return CheckStatus::Failed;
    // The bytes are built before the guard exists, so only the write runs with redirection off.
    const std::string bytes = hosts_.FileBytes();
    Wow64ViewGuard guard;
    return Failed(
               Network::WriteStringToFile(HostsFilePath(), bytes, Platform::FILE_ATTRIBUTE_NORMAL))
               ? CheckStatus::Failed
               : CheckStatus::Ok;
}

CheckStatus CheckFixDns::Check(Model::ConfigEntry& entry) {
    // A configured proxy ends the check before any lookup is made.
    if (System::Network::IsProxyConfigured(nullptr)) return CheckStatus::NotSupported;
    const std::vector<std::string> allowed = SplitAllowed(entry.attributes.Get("ip"));
    const std::vector<std::string> resolved = System::Network::ResolveHost(entry.text);
    if (resolved.empty()) return CheckStatus::Failed;
    for (const std::string& address : resolved) {
        if (std::find(allowed.begin(), allowed.end(), address) == allowed.end()) {
            return CheckStatus::Failed;
        }
    }
    return CheckStatus::Ok;
}

CheckStatus CheckFixDns::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixUrl::Check(Model::ConfigEntry& entry) {
    // Ok only when a connection to the URL succeeds; the entry's UTF-8 text is converted to UTF-16
    // first.
    return System::Network::CheckUrlConnection(Utf8ToUtf16(entry.text)) ? CheckStatus::Ok
                                                                        : CheckStatus::Failed;
}

CheckStatus CheckFixUrl::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

}  // namespace Quarvel::Assistant
