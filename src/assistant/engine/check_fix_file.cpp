/*
 * Checks and fetches the "file" kind. Both methods expand the entry's path while the entry's
 * Wow64ViewGuard is held, and both share one version-and-digest test. The fix applies that test to
 * the downloaded copy before the copy may replace the target.
 */
#include "assistant/engine/check_fix_file.h"

#include "assistant/configuration_access.h"
#include "assistant/engine/file_version_hash.h"
#include "assistant/engine/progress_attributes.h"
#include "assistant/engine/wow64_view_guard.h"
#include "common/text_convert.h"
#include "network/download_service.h"
#include "network/file_helpers.h"

namespace Quarvel::Assistant {

CheckStatus CheckFixFile::Check(Model::ConfigEntry& entry) {
    const Wow64ViewGuard guard(entry);
    const std::u16string path = Network::ExpandEnvironment(Utf8ToUtf16(entry.text));
    return CheckFileVersionHash(entry, path);
}

CheckStatus CheckFixFile::Fix(Model::ConfigEntry& entry) {
    const std::u16string remote = Utf8ToUtf16(ResolveDownloadUrl(entry.attributes.Get("remote")));
    if (remote.empty()) return CheckStatus::NotSupported;
    // Without a digest the download could not be verified, so nothing is fetched.
    if (entry.attributes.Get("md5").empty() && entry.attributes.Get("sha1").empty()) {
        return CheckStatus::Failed;
    }
    // The guard is held through the move, so expansion, download and replacement all see the same
    // path view.
    const Wow64ViewGuard guard(entry);
    const std::u16string target = Network::ExpandEnvironment(Utf8ToUtf16(entry.text));
    // A path that expands to nothing names no file to put in place.
    if (target.empty()) return CheckStatus::Failed;
    const std::u16string temporary = target + u".download";
    const ProgressTarget progress = ReadProgressAttributes(entry);
    if (Network::DownloadToFile(remote, temporary, progress.procedure, progress.context) < 0) {
        return CheckStatus::Failed;
    }
    // The copy is tested before the move, so a download that fails the test never replaces the
    // target.
    if (CheckFileVersionHash(entry, temporary) != CheckStatus::Ok) return CheckStatus::Failed;
    if (Network::MoveFileOver(temporary, target) < 0) return CheckStatus::Failed;
    return CheckStatus::Ok;
}

}  // namespace Quarvel::Assistant
