#include "assistant/engine/item_install.h"

#include <sys/stat.h>

#include "assistant/configuration_access.h"
#include "assistant/engine/file_version_hash.h"
#include "assistant/engine/progress_attributes.h"
#include "common/text_convert.h"
#include "network/download_service.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"
#include "system/process_launch.h"

namespace Quarvel::Assistant {

namespace {

// No installer runs without passing this test.
bool InstallerVerified(const Model::ConfigEntry& entry, const std::u16string& path) {
    return Network::FileExists(path) && DigestMatches(entry, "md5", path, Network::kDigestMd5) &&
           DigestMatches(entry, "sha1", path, Network::kDigestSha1);
}

// The command with "%1" replaced once by the quoted installer path: a quoted placeholder as a
// whole, so that the path is not quoted twice, else the first bare one.
std::u16string WithInstaller(std::u16string command, const std::u16string& quoted) {
    if (const std::size_t at = command.find(u"\"%1\""); at != std::u16string::npos) {
        return command.replace(at, 4, quoted);
    }
    if (const std::size_t at = command.find(u"%1"); at != std::u16string::npos) {
        return command.replace(at, 2, quoted);
    }
    return command;
}

// Windows runs any file as a program; here a verified installer outside the image (the download
// folder beside the program) needs its execute bit to be run.
void MarkRunnable(const std::u16string& path) {
    const auto linuxPath = Platform::ToLinuxPath(path);
    struct stat st {};
    if (!linuxPath || ::stat(linuxPath->c_str(), &st) != 0) return;
    ::chmod(linuxPath->c_str(), (st.st_mode & 07777) | S_IXUSR);
}

}  // namespace

CheckStatus ItemInstall::Check(Model::ConfigEntry&) {
    return CheckStatus::Ok;
}

CheckStatus ItemInstall::Fix(Model::ConfigEntry& entry) {
    if (entry.attributes.Get("md5").empty() && entry.attributes.Get("sha1").empty()) {
        return CheckStatus::Failed;
    }
    const std::u16string url = Utf8ToUtf16(ResolveDownloadUrl(entry.text));
    const std::u16string local = Network::GetDownloadPath(url.c_str());
    if (!InstallerVerified(entry, local)) {
        const ProgressTarget progress = ReadProgressAttributes(entry);
        if (Network::DownloadToFile(url, local, progress.procedure, progress.context) < 0) {
            return CheckStatus::Failed;
        }
        if (!InstallerVerified(entry, local)) {
            // A file that is not the bank's installer is not kept where installers are run from.
            Platform::DeleteFileW(local);
            return CheckStatus::Failed;
        }
    }
    MarkRunnable(local);
    const std::u16string quoted = u"\"" + local + u"\"";
    const std::u16string command = Utf8ToUtf16(entry.attributes.Get("command"));
    if (!command.empty()) {
        System::LaunchProcess(WithInstaller(command, quoted), false, true, false);
    } else {
        const std::u16string parameters = Utf8ToUtf16(entry.attributes.Get("parameter"));
        System::ShellRun(quoted, parameters.c_str(), false, true);
    }
    return CheckStatus::Ok;
}

}  // namespace Quarvel::Assistant
