#include "assistant/engine/browser_kinds.h"

#include "system/registry_key.h"

namespace Quarvel::Assistant {

namespace {

using namespace Platform;

constexpr char16_t kHomepagePolicyKey[] =
    u"SOFTWARE\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
constexpr char16_t kBrowserEmulationKey[] =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation";

bool HomepageLocked(System::RegistryKey* key) {
    DWORD locked = 0;
    return key->OpenKey(HKEY_CURRENT_USER, kHomepagePolicyKey, KEY_READ | KEY_WRITE) ==
               ERROR_SUCCESS &&
           key->ReadDword(u"Homepage", &locked) == ERROR_SUCCESS && locked != 0;
}

// SHRegGetUSValueW with the user's value preferred and no default: the user's DWORD when it
// can be read, else the machine's.
bool ReadUserOrMachineDword(std::u16string_view path, std::u16string_view name, DWORD* value) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        System::RegistryKey key;
        if (key.OpenKey(root, path, KEY_READ) == ERROR_SUCCESS &&
            key.ReadDword(name, value) == ERROR_SUCCESS) {
            return true;
        }
    }
    return false;
}

}  // namespace

CheckStatus CheckFixTrust::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixTrust::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixCFCA::BeginCheck() {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixCFCA::BeginFix() {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixCFCA::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixCFCA::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixIEHomepage::BeginCheck() {
    System::RegistryKey key;
    return HomepageLocked(&key) ? CheckStatus::Failed : CheckStatus::Ok;
}

CheckStatus CheckFixIEHomepage::BeginFix() {
    System::RegistryKey key;
    if (!HomepageLocked(&key)) return CheckStatus::Ok;
    return key.DeleteValue(u"Homepage") == ERROR_SUCCESS ? CheckStatus::Ok : CheckStatus::Failed;
}

CheckStatus CheckFixIEHomepage::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixIEHomepage::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixCompatibilityView::BeginCheck() {
    DWORD allSites = 0;
    allSites_ =
        ReadUserOrMachineDword(kBrowserEmulationKey, u"AllSitesCompatibilityMode", &allSites) &&
        allSites != 0;
    return CheckStatus::Ok;
}

CheckStatus CheckFixCompatibilityView::Check(Model::ConfigEntry&) {
    return allSites_ ? CheckStatus::Ok : CheckStatus::NotSupported;
}

CheckStatus CheckFixCompatibilityView::Fix(Model::ConfigEntry&) {
    return allSites_ ? CheckStatus::Ok : CheckStatus::NotSupported;
}

CheckStatus CheckFixService::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixService::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

}  // namespace Quarvel::Assistant
