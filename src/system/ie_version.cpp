/*
 * Reads Internet Explorer's version and executable path from the machine registry, falling back to
 * a fixed install folder when the registered path does not exist.
 */
#include "system/ie_version.h"

#include "network/file_helpers.h"
#include "system/registry_key.h"

namespace Quarvel::System {

using namespace Platform;

std::u16string GetIeVersion() {
    RegistryKey key;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer",
                    KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
        return {};
    }
    std::u16string version;
    // Version is read only when svcVersion cannot be, and both reads pass a limit of 512.
    if (key.ReadString(u"svcVersion", &version, 512) == ERROR_SUCCESS) return version;
    if (key.ReadString(u"Version", &version, 512) == ERROR_SUCCESS) return version;
    return {};
}

std::u16string GetIePath() {
    std::u16string registered;
    RegistryKey key;
    if (key.OpenKey(HKEY_LOCAL_MACHINE,
                    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
                    KEY_READ | KEY_WRITE) == ERROR_SUCCESS &&
        key.ReadString(u"", &registered, 260) == ERROR_SUCCESS && Network::FileExists(registered)) {
        return registered;
    }
    const std::u16string program =
        Network::ExpandEnvironment(u"%ProgramFiles%\\Internet Explorer\\iexplore.exe");
    if (Network::FileExists(program)) return program;
    // When neither file exists, the registered value is returned, which is empty when the key or
    // value could not be read.
    return registered;
}

}  // namespace Quarvel::System
