/*
 * Check-and-fix handlers for browser and system settings. They cover a site in the trusted-sites
 * zone, the CFCA certificates, a policy that locks the IE homepage, the compatibility view list
 * and a Windows service. Per-entry handlers take the site or service name from the entry text,
 * converting it from UTF-8 to UTF-16. The CFCA and homepage handlers act only in BeginCheck and
 * BeginFix and answer NotSupported for entries. CheckFixCompatibilityView sets allSites_ in
 * BeginCheck, so BeginCheck must run before Check or Fix read it.
 */
#include "assistant/engine/browser_kinds.h"

#include "assistant/engine/certificate_operations.h"
#include "assistant/engine/cfca_certificates.h"
#include "common/text_convert.h"
#include "common/trace.h"
#include "platform/registry_data.h"
#include "system/compatibility_list.h"
#include "system/ie_zones.h"
#include "system/registry_key.h"
#include "system/service_control.h"

namespace Quarvel::Assistant {

namespace {

using namespace Platform;

constexpr char16_t kHomepagePolicyKey[] =
    u"SOFTWARE\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
constexpr char16_t kBrowserEmulationKey[] =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation";

// Opens the policy key for reading and writing so that BeginFix can delete the value through the
// same key. A missing key or value reads as unlocked.
bool HomepageLocked(System::RegistryKey* key) {
    DWORD locked = 0;
    return key->OpenKey(HKEY_CURRENT_USER, kHomepagePolicyKey, KEY_READ | KEY_WRITE) ==
               ERROR_SUCCESS &&
           key->ReadDword(u"Homepage", &locked) == ERROR_SUCCESS && locked != 0;
}

// Zone 2 is Internet Explorer's trusted sites zone.
constexpr int kTrustedSitesZone = 2;

}  // namespace

CheckStatus CheckFixTrust::Check(Model::ConfigEntry& entry) {
    const std::u16string site = Utf8ToUtf16(entry.text);
    Trace(u" CheckFixTrust  entry.value %s ", site);
    Trace(u"Browser::IE::MapUrlZone(strSite.c_str()) ret %d", Browser::IE::MapUrlZone(site));
    return Browser::IE::MapUrlZone(site) == kTrustedSitesZone ? CheckStatus::Ok
                                                              : CheckStatus::Failed;
}

CheckStatus CheckFixTrust::Fix(Model::ConfigEntry& entry) {
    const std::u16string site = Utf8ToUtf16(entry.text);
    // A site that is already trusted is not added again; otherwise it is added as a new zone
    // mapping.
    if (Browser::IE::MapUrlZone(site) == kTrustedSitesZone) return CheckStatus::Ok;
    return Browser::IE::SetUrlZone(site, kTrustedSitesZone, Browser::IE::ZoneMappingAdd)
               ? CheckStatus::Ok
               : CheckStatus::Failed;
}

CheckStatus CheckFixCFCA::BeginCheck() {
    // Every listed certificate must be found by organization in its store, and the first missing
    // one fails the whole check.
    for (const CfcaCertificate& certificate : CfcaCertificates()) {
        if (FindCertificate(certificate.name, certificate.store, CertificateMatch::Organization) !=
            S_OK) {
            return CheckStatus::Failed;
        }
    }
    return CheckStatus::Ok;
}

CheckStatus CheckFixCFCA::BeginFix() {
    // The first listed certificate counts as the root for the cancel rule below.
    const CfcaCertificate& root = CfcaCertificates().front();
    for (const CfcaCertificate& certificate : CfcaCertificates()) {
        if (FindCertificate(certificate.name, certificate.store, CertificateMatch::Organization) ==
            S_OK) {
            continue;
        }
        const std::vector<std::uint8_t> der = LoadCfcaCertificate(certificate);
        const HRESULT added = der.empty() ? E_FAIL : AddCertificate(der, certificate.store);
        if (added == S_OK) continue;
        // Only E_ABORT while adding the first certificate reports Cancelled. Any other failure,
        // including an abort on a later certificate or an empty DER, is Failed and stops the loop.
        return &certificate == &root && added == E_ABORT ? CheckStatus::Cancelled
                                                         : CheckStatus::Failed;
    }
    return CheckStatus::Ok;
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
    // Reached only when the Homepage value exists and is non-zero. Only that value is deleted, and
    // the policy key itself stays.
    return key.DeleteValue(u"Homepage") == ERROR_SUCCESS ? CheckStatus::Ok : CheckStatus::Failed;
}

CheckStatus CheckFixIEHomepage::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixIEHomepage::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixCompatibilityView::BeginCheck() {
    std::vector<BYTE> allSites;
    // All-sites mode counts only when the value is four bytes long and decodes to non-zero. The
    // check itself always succeeds.
    allSites_ = SHRegGetUSValueW(kBrowserEmulationKey, u"AllSitesCompatibilityMode", REG_DWORD,
                                 &allSites) == ERROR_SUCCESS &&
                allSites.size() == sizeof(DWORD) && DecodeRegInteger(allSites) != 0;
    return CheckStatus::Ok;
}

CheckStatus CheckFixCompatibilityView::Check(Model::ConfigEntry& entry) {
    // With all-sites mode on, the per-site list is neither read nor changed.
    if (allSites_) return CheckStatus::Ok;
    return Browser::IE::IsInCompatibilityList(Utf8ToUtf16(entry.text)) ? CheckStatus::Ok
                                                                       : CheckStatus::Failed;
}

CheckStatus CheckFixCompatibilityView::Fix(Model::ConfigEntry& entry) {
    if (allSites_) return CheckStatus::Ok;
    return Browser::IE::AddToCompatibilityList(Utf8ToUtf16(entry.text)) ? CheckStatus::Ok
                                                                        : CheckStatus::Failed;
}

CheckStatus CheckFixService::Check(Model::ConfigEntry& entry) {
    System::ServiceControl service;
    Platform::SERVICE_STATUS status{};
    // A service that cannot be opened or queried counts as not running.
    if (Failed(service.Open(Utf8ToUtf16(entry.text))) || Failed(service.QueryStatus(&status))) {
        return CheckStatus::Failed;
    }
    // Any state other than running, including start pending, fails the check.
    return status.dwCurrentState == Platform::SERVICE_RUNNING ? CheckStatus::Ok
                                                              : CheckStatus::Failed;
}

CheckStatus CheckFixService::Fix(Model::ConfigEntry& entry) {
    System::ServiceControl service;
    if (Failed(service.Open(Utf8ToUtf16(entry.text)))) return CheckStatus::Failed;
    return Failed(service.StartAndWait()) ? CheckStatus::Failed : CheckStatus::Ok;
}

}  // namespace Quarvel::Assistant
