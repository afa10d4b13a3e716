/*
 * Reads Security Center product lists through WMI, and the firewall and Automatic Updates state
 * through their own objects. QueryProducts tries root\SecurityCenter2 first and falls back to
 * root\SecurityCenter, and the namespace that answers decides which fields Read takes. Generation
 * 2 supplies only the packed productState, while generation 1 supplies separate flags plus company
 * and version.
 */
#include "system/security_center.h"

#include "platform/security_settings.h"
#include "system/wmi_connection.h"

namespace Quarvel::System::Security {

namespace {

// productState of root\SecurityCenter2: bit 12 on, low byte zero for current signatures.
bool StateEnabled(std::int64_t state) {
    // This tests bit 12 of the state: shifted right by 8, that bit becomes 0x10, so a state of
    // 0x61000 counts as enabled.
    return ((state >> 8) & 0x10) != 0;
}
bool StateUpToDate(std::int64_t state) {
    // Only the low byte matters: 0x61000 is up to date, 0x61010 is not.
    return (state & 0xFF) == 0;
}

void Read(const CEasyWMIObject& object, int generation, FirewallProductInfo* record) {
    if (generation == 2) {
        // Generation 2 leaves company and version empty.
        record->enabled = StateEnabled(object.GetInteger(u"productState"));
        return;
    }
    record->enabled = object.GetBool(u"Enabled");
    record->company = object.GetString(u"CompanyName");
    record->version = object.GetString(u"VersionNumber");
}

void Read(const CEasyWMIObject& object, int generation, AntiVirusProductInfo* record) {
    if (generation == 2) {
        const std::int64_t state = object.GetInteger(u"productState");
        record->enabled = StateEnabled(state);
        record->upToDate = StateUpToDate(state);
        return;
    }
    record->enabled = object.GetBool(u"onAccessScanningEnabled");
    record->upToDate = object.GetBool(u"productUptoDate");
    record->company = object.GetString(u"CompanyName");
    record->version = object.GetString(u"VersionNumber");
}

template <typename Record>
HRESULT QueryProducts(std::u16string_view className, std::vector<Record>* products) {
    if (products) products->clear();
    WmiConnection connection;
    HRESULT hr = connection.Initialize();
    if (Failed(hr)) return hr;
    // The generation starts at 2 and drops to 1 only when SecurityCenter2 cannot be connected.
    int generation = 2;
    hr = connection.ConnectNamespace(Platform::kSecurityCenter2Namespace);
    if (Failed(hr)) {
        generation = 1;
        hr = connection.ConnectNamespace(Platform::kSecurityCenterNamespace);
        if (Failed(hr)) return hr;
    }
    hr = connection.ExecQuery(className);
    if (Failed(hr)) return hr;
    // ForEach's HRESULT is returned unchanged; with a null products pointer the query still runs
    // and reads every object.
    return connection.ForEach([&](const CEasyWMIObject& object) {
        Record record;
        record.name = object.GetString(u"DisplayName");
        Read(object, generation, &record);
        if (products) products->push_back(std::move(record));
    });
}

}  // namespace

HRESULT QueryFirewallProducts(std::vector<FirewallProductInfo>* products) {
    return QueryProducts(Platform::kFirewallProductClass, products);
}

HRESULT QueryAntiVirusProducts(std::vector<AntiVirusProductInfo>* products) {
    return QueryProducts(Platform::kAntiVirusProductClass, products);
}

HRESULT IsWindowsFirewallEnabled(bool* enabled) {
    std::unique_ptr<Platform::NetFwMgr> manager;
    HRESULT hr = Platform::CreateNetFwMgr(&manager);
    if (Failed(hr)) return hr;
    std::unique_ptr<Platform::NetFwPolicy> policy;
    hr = manager->get_LocalPolicy(&policy);
    if (Failed(hr)) return hr;
    std::unique_ptr<Platform::NetFwProfile> profile;
    hr = policy->get_CurrentProfile(&profile);
    if (Failed(hr)) return hr;
    Platform::VARIANT_BOOL value = Platform::VARIANT_FALSE;
    hr = profile->get_FirewallEnabled(&value);
    if (Failed(hr)) return hr;
    // *enabled is written only after every step has succeeded, and is true only for exactly
    // VARIANT_TRUE.
    if (enabled) *enabled = value == Platform::VARIANT_TRUE;
    return hr;
}

bool IsAutomaticUpdatesEnabled(DWORD* level) {
    std::unique_ptr<Platform::AutomaticUpdates> updates;
    if (Failed(Platform::CreateAutomaticUpdates(&updates))) return false;
    std::unique_ptr<Platform::AutomaticUpdatesSettings> settings;
    if (Failed(updates->get_Settings(&settings))) return false;
    LONG value = 0;
    if (Failed(settings->get_NotificationLevel(&value))) return false;
    if (level) *level = static_cast<DWORD>(value);
    // Levels 0 and 1 count as off; the level is still stored when false is returned.
    return value >= 2;
}

}  // namespace Quarvel::System::Security
