// ExpandEnvironment, AppendPath, GetDownloadPath and FileExists.
#include "common/feature_switches.h"
#include "network/file_helpers.h"
#include "platform/environment.h"
#include "platform/file_api.h"

namespace Quarvel::Network {

using namespace Platform;

std::u16string ExpandEnvironment(std::u16string_view text) {
    if (text.empty()) return {};
    std::u16string expanded;
    const DWORD needed = ExpandEnvironmentStringsW(text, &expanded, MAX_PATH);
    // An expansion that does not fit MAX_PATH fills nothing: the result is then empty.
    if (needed == 0 || needed > MAX_PATH) return {};
    return expanded;
}

std::u16string AppendPath(std::u16string_view base, std::u16string_view more) {
    std::u16string buffer(base.substr(0, MAX_PATH - 1));
    PathAppendW(buffer, more);
    return buffer;
}

std::u16string GetDownloadPath(const char16_t* name) {
    if (name == nullptr) return {};
    std::u16string path;
    if (GetFeatureSwitch(kSwitchDownloadBesideProgram) != 0) {
        GetModuleFileNameW(&path);
        PathAppendW(path, u"..\\Download");
        if (!PathFileExistsW(path)) CreateDirectoryW(path);
    } else {
        GetTempPathW(&path);
    }
    std::u16string_view fileName = name;
    if (const std::size_t slash = fileName.rfind(u'/'); slash != std::u16string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    // Backslashes make sub-folders, but "." and ".." components and drive designators are
    // dropped, so that the name cannot lead out of the download folder.
    while (!fileName.empty()) {
        const std::size_t end = fileName.find(u'\\');
        const std::u16string_view component = fileName.substr(0, end);
        if (!component.empty() && component != u"." && component != u".." &&
            component.find(u':') == std::u16string_view::npos) {
            PathAppendW(path, component);
        }
        fileName.remove_prefix(end == std::u16string_view::npos ? fileName.size() : end + 1);
    }
    return path;
}

bool FileExists(std::u16string_view path) {
    // No system dialog for an empty or missing drive while the attributes are read.
    const unsigned previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    const DWORD attributes = GetFileAttributesW(path);
    SetErrorMode(previous);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace Quarvel::Network
