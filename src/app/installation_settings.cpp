/*
 * Reads the installation's values from the machine's registry key and expands environment
 * references in each string. Each value is read on its own, so a missing one leaves only its own
 * field empty. A relative key file is then resolved against the program's location.
 */
#include "app/installation_settings.h"

#include "network/file_helpers.h"
#include "platform/environment.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"

namespace Quarvel {

namespace {

std::u16string ReadText(const char16_t* name) {
    std::u16string value;
    if (Platform::RegReadString(Platform::HKEY_LOCAL_MACHINE, Platform::kInstallationKey, name,
                                &value) != ERROR_SUCCESS) {
        return {};
    }
    return Network::ExpandEnvironment(value);
}

bool IsAbsoluteWindowsPath(std::u16string_view path) {
    // The drive form needs three characters, as in "C:\x" or "d:/x", and the network form starts
    // with two backslashes; "C:x" and "\x" count as relative.
    return (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) ||
           path.starts_with(u"\\\\");
}

}  // namespace

InstallationSettings ReadInstallationSettings() {
    InstallationSettings settings;
    settings.publicSiteUrl = ReadText(Platform::kPublicSiteUrlValue);
    settings.publicConfigUrl = ReadText(Platform::kPublicConfigUrlValue);
    settings.intranetConfigUrl = ReadText(Platform::kIntranetConfigUrlValue);
    settings.configKeyFile = ReadText(Platform::kConfigKeyFileValue);
    if (!settings.configKeyFile.empty() && !IsAbsoluteWindowsPath(settings.configKeyFile)) {
        std::u16string program;
        if (Platform::GetModuleFileNameW(&program) != 0) {
            // The path is the program file's path, then "..", then the key name. If the module
            // path can't be read, the relative name stays as it is.
            settings.configKeyFile =
                Network::AppendPath(Network::AppendPath(program, u".."), settings.configKeyFile);
        }
    }
    DWORD relax = 0;
    // Only a nonzero DWORD that is read successfully relaxes the checks; a missing value or 0
    // leaves them off.
    settings.relaxCertificateChecks =
        Platform::RegReadDword(Platform::HKEY_LOCAL_MACHINE, Platform::kInstallationKey,
                               Platform::kRelaxCertificateChecksValue, &relax) == ERROR_SUCCESS &&
        relax != 0;
    return settings;
}

}  // namespace Quarvel
