/*
 * Exposes the firewall and Automatic Updates settings of the current machine image as small
 * objects backed by registry DWORDs under HKEY_LOCAL_MACHINE. It also writes those values and
 * Schannel.dll files when an image is set up. The Create functions fail unless a machine is
 * current, and the getters that return objects hand out new default-constructed ones. Only the
 * leaf getters read the registry, through its 64-bit view.
 */
#include "platform/security_settings.h"

#include <fstream>
#include <string>
#include <vector>

#include "common/text_convert.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"
#include "platform/registry_store.h"
#include "platform/wmi_service.h"

namespace Quarvel::Platform {

namespace {

// KEY_WOW64_64KEY reads the 64-bit view, and the LONG result becomes an HRESULT so callers can
// test it with Failed.
HRESULT ReadNativeDword(std::u16string_view key, std::u16string_view name, DWORD* value) {
    return HResultFromWin32(
        static_cast<DWORD>(RegReadDword(HKEY_LOCAL_MACHINE, key, name, value, KEY_WOW64_64KEY)));
}

std::vector<std::u16string> Split(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

LONG SetDword(sqlite3* db, std::u16string_view key, std::u16string_view name, DWORD value) {
    KeyId id = 0;
    // Missing keys on the path are created below the machine hive, so key is relative to
    // HKEY_LOCAL_MACHINE.
    const LONG rc = RegistryStore::CreatePath(db, kMachineHive, Split(key), &id, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return RegistryStore::SetValue(db, id, name, REG_DWORD, EncodeRegDword(value));
}

std::filesystem::path OnDriveC(const std::filesystem::path& driveC, std::u16string_view path) {
    std::filesystem::path out = driveC;
    // substr(3) drops a three-character drive root, so the path must be at least that long:
    // C:\Windows\System32 becomes driveC/Windows/System32.
    for (const std::u16string& part : Split(path.substr(3))) out /= Utf16ToUtf8(part);
    return out;
}

}  // namespace

HRESULT NetFwProfile::get_FirewallEnabled(VARIANT_BOOL* enabled) const {
    if (enabled == nullptr) return E_POINTER;
    DWORD value = 0;
    const std::u16string key = std::u16string(kFirewallPolicyKey) + u"\\" + kCurrentFirewallProfile;
    const HRESULT hr = ReadNativeDword(key, u"EnableFirewall", &value);
    // A missing EnableFirewall value comes back as its failure HRESULT, unlike the notification
    // level.
    if (Failed(hr)) return hr;
    *enabled = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT NetFwPolicy::get_CurrentProfile(std::unique_ptr<NetFwProfile>* profile) const {
    if (profile == nullptr) return E_POINTER;
    *profile = std::make_unique<NetFwProfile>();
    return S_OK;
}

HRESULT NetFwMgr::get_LocalPolicy(std::unique_ptr<NetFwPolicy>* policy) const {
    if (policy == nullptr) return E_POINTER;
    *policy = std::make_unique<NetFwPolicy>();
    return S_OK;
}

HRESULT CreateNetFwMgr(std::unique_ptr<NetFwMgr>* manager) {
    if (manager == nullptr) return E_POINTER;
    // Reset first, so the pointer is empty whenever the call fails.
    manager->reset();
    if (TryCurrentMachine() == nullptr) return REGDB_E_CLASSNOTREG;
    *manager = std::make_unique<NetFwMgr>();
    return S_OK;
}

HRESULT AutomaticUpdatesSettings::get_NotificationLevel(LONG* level) const {
    if (level == nullptr) return E_POINTER;
    DWORD value = 0;
    const HRESULT hr = ReadNativeDword(kAutoUpdateKey, u"AUOptions", &value);
    // A missing AUOptions value reads as level 0 with S_OK; other failures pass through.
    if (hr == HResultFromWin32(ERROR_FILE_NOT_FOUND)) {
        *level = 0;
        return S_OK;
    }
    if (Failed(hr)) return hr;
    *level = static_cast<LONG>(value);
    return S_OK;
}

HRESULT AutomaticUpdates::get_Settings(std::unique_ptr<AutomaticUpdatesSettings>* settings) const {
    if (settings == nullptr) return E_POINTER;
    *settings = std::make_unique<AutomaticUpdatesSettings>();
    return S_OK;
}

HRESULT CreateAutomaticUpdates(std::unique_ptr<AutomaticUpdates>* updates) {
    if (updates == nullptr) return E_POINTER;
    updates->reset();
    if (TryCurrentMachine() == nullptr) return REGDB_E_CLASSNOTREG;
    *updates = std::make_unique<AutomaticUpdates>();
    return S_OK;
}

LONG WriteSecurityDefaults(sqlite3* db, const ImageOptions& options) {
    std::vector<std::u16string> profiles = {u"DomainProfile", u"StandardProfile"};
    if (options.windows != WindowsRelease::XP) profiles.push_back(u"PublicProfile");
    for (const std::u16string& profile : profiles) {
        const std::u16string key = std::u16string(kFirewallPolicyKey) + u"\\" + profile;
        if (const LONG rc = SetDword(db, key, u"EnableFirewall", 1); rc != ERROR_SUCCESS) {
            return rc;
        }
    }
    // Stops at the first failed write. The AUOptions value 4 is what get_NotificationLevel then
    // returns.
    return SetDword(db, kAutoUpdateKey, u"AUOptions", 4);
}

bool WriteSecurityModuleFiles(const std::filesystem::path& driveC, const WindowsLayout& layout) {
    for (const std::u16string& folder : {layout.system32, layout.sysWow64}) {
        // An empty folder entry is skipped.
        if (folder.empty()) continue;
        // The machine loads no code from it: only its presence matters to LoadLibraryW.
        std::ofstream out(OnDriveC(driveC, folder + u"\\Schannel.dll"), std::ios::binary);
        out << "MZ";
        // A file that could not be opened or written makes this test fail, and the function
        // returns false.
        if (!out.flush()) return false;
    }
    return true;
}

}  // namespace Quarvel::Platform
