/*
 * Runs the built-in checks by name. RunBuiltInCheck maps each name to a helper or an inline step,
 * and returns nullopt for any other name. The zone check compares three Internet Explorer zones
 * with their recommended levels; in Fix mode it resets them and enables four trusted-zone
 * policies. The two cache names report false when checking and clear the cache when fixing. The
 * security names only report state, whatever the mode.
 */
#include "assistant/engine/builtin_checks.h"

#include <algorithm>
#include <vector>

#include "assistant/engine/registry_value_if_dword.h"
#include "platform/registry_api.h"
#include "system/ie_zones.h"
#include "system/network_diagnostics.h"
#include "system/security_center.h"

namespace Quarvel::Assistant {

namespace {

constexpr char kTrustedZoneKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2";

// Navigation from less privileged zones, automatic prompting for ActiveX controls, ActiveX
// controls not marked as safe, ActiveX controls that have not run before: enabled for the
// trusted sites.
constexpr const char* kTrustedZonePolicies[] = {"2101", "2201", "1201", "1208"};

// In Check mode, any zone off its recommended level makes the result false; in Fix mode, only a
// failed reset does. A zone whose level cannot be read is skipped and never counts against the
// result.
bool CheckZoneLevels(CheckMode mode) {
    bool result = true;
    for (const int zone : {3, 2, 4}) {
        int current = -1;
        int recommended = -1;
        if (Failed(Browser::IE::GetZoneLevel(zone, &current, &recommended)) ||
            current == recommended) {
            continue;
        }
        if (mode == CheckMode::Check || Failed(Browser::IE::SetZoneLevel(zone, recommended))) {
            result = false;
        }
    }
    if (mode == CheckMode::Fix) {
        const DWORD enable = 0;
        for (const char* name : kTrustedZonePolicies) {
            SetRegistryValueIfDword("HKEY_CURRENT_USER", kTrustedZoneKey, name, Platform::REG_DWORD,
                                    &enable);
        }
    }
    return result;
}

// The Windows firewall counts first. When it is off or cannot be queried, any enabled firewall
// product from the product query counts. A failed product query gives false.
bool FirewallOn() {
    bool enabled = false;
    if (Succeeded(System::Security::IsWindowsFirewallEnabled(&enabled)) && enabled) return true;
    std::vector<System::Security::FirewallProductInfo> products;
    if (Failed(System::Security::QueryFirewallProducts(&products))) return false;
    return std::any_of(products.begin(), products.end(),
                       [](const auto& product) { return product.enabled; });
}

bool AntiVirusOn() {
    std::vector<System::Security::AntiVirusProductInfo> products;
    if (Failed(System::Security::QueryAntiVirusProducts(&products))) return false;
    // A product counts only when it is both enabled and up to date; an empty list or a failed
    // query gives false.
    return std::any_of(products.begin(), products.end(),
                       [](const auto& product) { return product.enabled && product.upToDate; });
}

}  // namespace

std::optional<bool> RunBuiltInCheck(std::string_view name, CheckMode mode) {
    if (name == "level") return CheckZoneLevels(mode);
    if (name == "sslcache") {
        // A cache cannot be judged, so checking always reports it as needing a fix, and fixing
        // reports success whatever the clearing did.
        if (mode == CheckMode::Check) return false;
        System::Network::ClearSslCache(nullptr);
        return true;
    }
    if (name == "iecache") {
        if (mode == CheckMode::Check) return false;
        System::Network::ClearIeCache(3);
        return true;
    }
    if (name == "firewall") return FirewallOn();
    if (name == "antivirus") return AntiVirusOn();
    if (name == "winupdate") return System::Security::IsAutomaticUpdatesEnabled(nullptr);
    return std::nullopt;
}

}  // namespace Quarvel::Assistant
