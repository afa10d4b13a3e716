// The installation's settings: where the bank's site and configuration servers are, the
// configuration key file, and whether certificate checks are relaxed. They live in the
// machine's registry under HKLM\SOFTWARE\Quarvel\Norvale, where the installer writes them.
#pragma once

#include <string>

namespace Quarvel {

struct InstallationSettings {
    std::u16string publicSiteUrl;
    std::u16string publicConfigUrl;
    std::u16string intranetConfigUrl;
    // Absolute Windows path of the configuration private key (DER).
    std::u16string configKeyFile;
    bool relaxCertificateChecks = false;
};

// Missing values read as empty (and false); a relative key file is taken beside the program.
InstallationSettings ReadInstallationSettings();

}  // namespace Quarvel
