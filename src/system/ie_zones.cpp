// The zone of a URL and site-to-zone mappings through Internet Explorer's security manager.
#include "system/ie_zones.h"

#include <memory>

#include "common/trace.h"
#include "platform/url_security.h"
#include "system/registry_key.h"
#include "system/wow64.h"

namespace Quarvel::Browser::IE {

using namespace Platform;

namespace {

// One format shared by the trace points below, each passing its own number.
constexpr char16_t kMapTrace[] = u"Network::MapUrlZone() %d";
constexpr char16_t kZoneMapKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap";

// The machine-wide site lists would override the user's choices, so they go before every
// lookup.
void ClearMachineSiteLists() {
    Trace(kMapTrace, 17);
    // Under WOW64 the 64-bit registry view is requested, so the native machine lists are removed
    // rather than redirected copies.
    REGSAM access = KEY_ALL_ACCESS;
    if (System::IsWow64()) {
        Trace(kMapTrace, 23);
        access |= KEY_WOW64_64KEY;
    }
    System::RegistryKey zoneMap;
    if (zoneMap.OpenKey(HKEY_LOCAL_MACHINE, kZoneMapKey, access) != ERROR_SUCCESS) return;
    Trace(kMapTrace, 28);
    // The results are not checked; a missing Domains subkey does not stop EscDomains from being
    // removed.
    zoneMap.DeleteTree(u"Domains");
    zoneMap.DeleteTree(u"EscDomains");
    zoneMap.CloseKey();
}

}  // namespace

int MapUrlZone(std::u16string_view url) {
    // Every lookup changes the machine registry first, so calling MapUrlZone is never read-only.
    ClearMachineSiteLists();
    std::unique_ptr<InternetSecurityManager> manager;
    const HRESULT hr = CreateInternetSecurityManager(&manager);
    Trace(u"CoCreateInstance %08X", static_cast<DWORD>(hr));
    if (Succeeded(hr)) {
        Trace(kMapTrace, 38);
        DWORD zone = 0;
        if (Succeeded(manager->MapUrlToZone(url, &zone, 0))) {
            Trace(kMapTrace, 42);
            // The zone number is returned unchanged; any failure along the way gives -1.
            return static_cast<int>(zone);
        }
    }
    Trace(kMapTrace, 46);
    return -1;
}

bool SetUrlZone(std::u16string_view site, int zone, int operation) {
    DWORD flag = 0;
    if (operation == ZoneMappingAdd) {
        flag = SZM_CREATE;
    } else if (operation == ZoneMappingRemove) {
        flag = SZM_DELETE;
    } else {
        return false;
    }
    std::unique_ptr<InternetSecurityManager> manager;
    if (Failed(CreateInternetSecurityManager(&manager))) return false;
    const auto zoneId = static_cast<DWORD>(zone);
    HRESULT hr = manager->SetZoneMapping(zoneId, site, flag);

    // ERROR_FILE_EXISTS wrapped as an HRESULT means the site is already mapped to some zone.
    if (hr == HResultFromWin32(ERROR_FILE_EXISTS)) {
        // Mapped to another zone: take it from there first.
        const int current = MapUrlZone(site);
        if (current != -1) {
            manager->SetZoneMapping(static_cast<DWORD>(current), site, SZM_DELETE);
            hr = manager->SetZoneMapping(zoneId, site, flag);
        }
    }

    // The denial can come from the first attempt or from the retry after a move.
    if (hr == E_ACCESSDENIED) {
        // The zone takes only verified (https) sites: lift that demand for this one write.
        std::unique_ptr<InternetZoneManager> zones;
        hr = CreateInternetZoneManager(&zones);
        ZONEATTRIBUTES attributes = {};
        attributes.cbSize = sizeof attributes;
        attributes.dwFlags = 0x40000;
        if (Succeeded(hr)) hr = zones->GetZoneAttributes(zoneId, &attributes);
        if (Succeeded(hr)) {
            // Verification is cleared only around the one mapping call and set again once that
            // call succeeds.
            if (attributes.dwFlags & ZAFLAGS_REQUIRE_VERIFICATION) {
                attributes.dwFlags &= ~ZAFLAGS_REQUIRE_VERIFICATION;
                hr = zones->SetZoneAttributes(zoneId, &attributes);
                if (Succeeded(hr)) hr = manager->SetZoneMapping(zoneId, site, flag);
                if (Succeeded(hr)) {
                    attributes.dwFlags |= ZAFLAGS_REQUIRE_VERIFICATION;
                    hr = zones->SetZoneAttributes(zoneId, &attributes);
                }
            } else {
                // The zone does not demand verification, so the denial had another cause and
                // stands.
                hr = E_ACCESSDENIED;
            }
        }
    }
    return Succeeded(hr);
}

}  // namespace Quarvel::Browser::IE
