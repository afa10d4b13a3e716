/*
 * Adds or removes the current user's Run entry for a command line, naming the value after the
 * program's file name without its folder or extension.
 */
#include "system/autostart.h"

#include "system/registry_key.h"

namespace Quarvel::System {

using namespace Platform;

namespace {

constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// SHRegSetUSValueW with SHREGSET_FORCE_HKCU: always the current user's hive.
LONG SetUserValue(std::u16string_view name, const char16_t* text) {
    RegistryKey key;
    if (const LONG rc = key.CreateKey(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    return key.WriteString(name, text, REG_SZ);
}

// SHDeleteValueW.
LONG DeleteUserValue(std::u16string_view name) {
    RegistryKey key;
    // OpenKey does not create the Run key, so a delete from a hive without that key returns the
    // key's open error.
    if (const LONG rc = key.OpenKey(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    return key.DeleteValue(name);
}

}  // namespace

std::u16string AutoStartValueName(std::u16string_view commandLine) {
    std::u16string_view name = commandLine;
    for (char16_t separator : {u'\\', u'/'}) {
        if (const std::size_t at = name.rfind(separator); at != std::u16string_view::npos) {
            name.remove_prefix(at + 1);
        }
    }
    // Example: C:\Tools\app.v2.exe gives app; a name without any dot is kept whole.
    return std::u16string(name.substr(0, name.find(u'.')));
}

bool SetAutoStart(const char16_t* commandLine, bool enable) {
    if (!commandLine) return false;
    const std::u16string name = AutoStartValueName(commandLine);
    return (enable ? SetUserValue(name, commandLine) : DeleteUserValue(name)) == ERROR_SUCCESS;
}

}  // namespace Quarvel::System
