// The Windows Security Center (WMI namespaces root\SecurityCenter2 and root\SecurityCenter),
// the firewall manager and Automatic Updates, as the built-in "firewall", "antivirus" and
// "winupdate" checks ask them. Nothing is kept between calls: each call connects, reads and
// releases.
#pragma once

#include <string>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::System::Security {

struct FirewallProductInfo {
    bool enabled = false;
    std::u16string company;
    std::u16string name;
    std::u16string version;
};

struct AntiVirusProductInfo {
    bool enabled = false;   // on-access scanning on
    bool upToDate = false;  // signatures current
    std::u16string name;
    std::u16string company;
    std::u16string version;
};

// One record per "FirewallProduct" / "AntiVirusProduct" instance; the list (when given) is
// cleared first, also when the query then fails. 1 (WBEM_S_FALSE) when there is none.
HRESULT QueryFirewallProducts(std::vector<FirewallProductInfo>* products);
HRESULT QueryAntiVirusProducts(std::vector<AntiVirusProductInfo>* products);

// Whether the Windows Firewall is on in the current profile.
HRESULT IsWindowsFirewallEnabled(bool* enabled);

// True for a notification level of 2 or more; the level read goes to *level (may be null).
bool IsAutomaticUpdatesEnabled(DWORD* level);

}  // namespace Quarvel::System::Security
