#include "assistant/engine/item_uninstall.h"

#include "assistant/engine/wow64_view_guard.h"
#include "common/text_convert.h"
#include "network/file_helpers.h"
#include "system/process_launch.h"
#include "system/registry_key.h"

namespace Quarvel::Assistant {

namespace {

using namespace Platform;

constexpr DWORD kCommandChars = 512;

// The "UninstallString" of the key below HKLM, or below HKCU when the key is not below HKLM
// (a key below HKLM without the value is not looked for below HKCU).
std::u16string RegisteredCommand(const std::u16string& name, REGSAM view) {
    const std::u16string path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        System::RegistryKey key;
        if (key.OpenKey(root, path, KEY_READ | view) != ERROR_SUCCESS) continue;
        std::u16string command;
        key.ReadString(u"UninstallString", &command, kCommandChars);
        return command;
    }
    return {};
}

}  // namespace

CheckStatus ItemUninstall::Check(Model::ConfigEntry&) {
    return CheckStatus::Ok;
}

CheckStatus ItemUninstall::Fix(Model::ConfigEntry& entry) {
    const Wow64ViewGuard guard(entry);
    const std::string& type = entry.attributes.Get("type");
    std::u16string command;
    if (type == "cmd") {
        command = Network::ExpandEnvironment(Utf8ToUtf16(entry.text));
    } else if (type == "regid") {
        command = RegisteredCommand(Utf8ToUtf16(entry.text), guard.ViewFlags());
    }
    if (command.empty()) return CheckStatus::Failed;
    System::LaunchProcess(command, false, true, false);
    return CheckStatus::Ok;
}

}  // namespace Quarvel::Assistant
