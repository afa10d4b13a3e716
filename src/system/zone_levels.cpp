// The security level of a URL zone, as an index into Internet Explorer's template levels.
#include <iterator>
#include <memory>

#include "platform/url_security.h"
#include "system/ie_zones.h"

namespace Quarvel::Browser::IE {

using namespace Platform;

namespace {

// The index order is the public level scale: 0 is custom, and 1 to 5 run from low to high
// security. GetZoneLevel and SetZoneLevel translate through this table.
constexpr DWORD kLevels[] = {URLTEMPLATE_CUSTOM, URLTEMPLATE_LOW,     URLTEMPLATE_MEDLOW,
                             URLTEMPLATE_MEDIUM, URLTEMPLATE_MEDHIGH, URLTEMPLATE_HIGH};
constexpr int kLevelCount = static_cast<int>(std::size(kLevels));

DWORD ZoneOrInternet(int zone) {
    // Zones 0 to 4 pass through; any other number, negative or too large, selects the Internet
    // zone.
    return zone >= 0 && zone <= 4 ? static_cast<DWORD>(zone) : URLZONE_INTERNET;
}

// The record as every read starts it.
ZONEATTRIBUTES PreparedAttributes() {
    ZONEATTRIBUTES attributes = {};
    attributes.cbSize = sizeof attributes;
    attributes.dwFlags = 0x40000;
    return attributes;
}

void StoreIndex(DWORD level, int* index) {
    // A level that is not in the table leaves *index as the caller set it.
    for (int i = 0; i < kLevelCount; ++i) {
        if (kLevels[i] == level) {
            *index = i;
            return;
        }
    }
}

}  // namespace

HRESULT GetZoneLevel(int zone, int* current, int* recommended) {
    // Either output may be null, but not both; the zone manager is created afresh for each call.
    if (!current && !recommended) return E_POINTER;
    std::unique_ptr<InternetZoneManager> manager;
    if (const HRESULT hr = CreateInternetZoneManager(&manager); Failed(hr)) return hr;
    ZONEATTRIBUTES attributes = PreparedAttributes();
    const HRESULT hr = manager->GetZoneAttributes(ZoneOrInternet(zone), &attributes);
    if (Failed(hr)) return hr;
    if (current) StoreIndex(attributes.dwTemplateCurrentLevel, current);
    if (recommended) StoreIndex(attributes.dwTemplateRecommended, recommended);
    return hr;
}

HRESULT SetZoneLevel(int zone, int index) {
    const DWORD zoneId = ZoneOrInternet(zone);
    std::unique_ptr<InternetZoneManager> manager;
    if (const HRESULT hr = CreateInternetZoneManager(&manager); Failed(hr)) return hr;
    ZONEATTRIBUTES attributes = PreparedAttributes();
    if (const HRESULT hr = manager->GetZoneAttributes(zoneId, &attributes); Failed(hr)) return hr;
    // An index outside 0 to 5 keeps the zone's current template, which is still written back and
    // reapplied. Example: index 3 sets URLTEMPLATE_MEDIUM.
    if (index >= 0 && index < kLevelCount) attributes.dwTemplateCurrentLevel = kLevels[index];
    if (const HRESULT hr = manager->SetZoneAttributes(zoneId, &attributes); Failed(hr)) return hr;
    // The chosen template's policies are copied into the zone after the attributes are stored, so
    // the zone's settings follow the new level.
    return manager->CopyTemplatePoliciesToZone(attributes.dwTemplateCurrentLevel, zoneId, 0);
}

}  // namespace Quarvel::Browser::IE
