/*
 * Runs an item's uninstaller. The item's "uninstall_file" paths or, when that attribute is empty,
 * its "uninstall_reg" keys give one target. The target is started either as a program file or as a
 * command line, and the call waits for the child to end. Both lists are split at "|" by
 * SplitAtBars.
 */
#include "assistant/engine/uninstall_item.h"

#include <optional>
#include <string>
#include <vector>

#include "assistant/configuration_access.h"
#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/file_api.h"
#include "system/child_process.h"
#include "system/registry_key.h"

namespace Quarvel::Assistant {

namespace {

using namespace Platform;

constexpr DWORD kPathChars = 260;

// Every bar yields a part, and so does the text after the last bar: "a||b|" gives "a", "", "b",
// "". An empty text gives one empty part.
std::vector<std::string> SplitAtBars(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

std::u16string UninstallFile(const std::string& files) {
    std::u16string target;
    for (const std::string& part : SplitAtBars(files)) {
        // target is reset for each part. After the loop it holds the first existing path, else the
        // last part's expansion, or empty when that expansion reported a size above kPathChars.
        target.clear();
        std::u16string expanded;
        if (ExpandEnvironmentStringsW(Utf8ToUtf16(part), &expanded, kPathChars) <= kPathChars) {
            target = expanded;
        }
        if (PathFileExistsW(target)) break;
    }
    return target;
}

// A value that is exactly one quoted path is that path.
void RemoveEnclosingQuotes(std::u16string* value) {
    if (value->size() >= 2 && value->front() == u'"' && value->find(u'"', 1) == value->size() - 1) {
        *value = value->substr(1, value->size() - 2);
    }
}

// The first uninstall key among the names that holds an "UninstallString".
bool RegisteredUninstaller(const std::string& names, std::u16string* command) {
    for (const std::string& name : SplitAtBars(names)) {
        System::RegistryKey key;
        // A key that opens but lacks the value moves on to the next name. No KEY_WOW64 flag is
        // passed here.
        if (key.OpenKey(
                HKEY_LOCAL_MACHINE,
                u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Utf8ToUtf16(name),
                KEY_READ) == ERROR_SUCCESS &&
            key.ReadString(u"UninstallString", command, kPathChars) == ERROR_SUCCESS) {
            RemoveEnclosingQuotes(command);
            return true;
        }
    }
    return false;
}

}  // namespace

bool UninstallItem(std::int32_t index) {
    const Model::ConfigItem* item = GetItem(static_cast<std::uint32_t>(index));
    if (!item) return false;
    const std::string& files = item->attributes.Get("uninstall_file");
    const std::string& keys = item->attributes.Get("uninstall_reg");
    std::u16string target;
    // A non-empty "uninstall_file" is used even when none of its paths exists; "uninstall_reg" is
    // then not consulted.
    if (!files.empty()) {
        target = UninstallFile(files);
    } else if (!keys.empty()) {
        if (!RegisteredUninstaller(keys, &target)) return false;
    } else {
        return false;
    }
    System::ChildProcess child;
    // An existing file is passed as the application with empty arguments; otherwise the whole
    // target is passed as the command line.
    const DWORD started = PathFileExistsW(target)
                              ? System::CreateProcessW(target, u"", false, &child)
                              : System::CreateProcessW(std::nullopt, target, false, &child);
    if (started != ERROR_SUCCESS) return false;
    // The call waits for the child to end; its exit code is not read.
    child.Wait();
    return true;
}

}  // namespace Quarvel::Assistant
