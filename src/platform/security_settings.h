// The Windows Firewall manager and the Automatic Updates object of the machine, over the
// registry values Windows keeps them in, and what a fresh image holds for them.
//
// The firewall's current profile is StandardProfile: the image stands for a PC at home, which
// is in no domain (DomainProfile) and on a network marked private, not public (PublicProfile).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "common/win32_types.h"
#include "platform/machine_image.h"
#include "platform/security_center_store.h"
#include "platform/windows_layout.h"

namespace Quarvel::Platform {

inline constexpr char16_t kFirewallPolicyKey[] =
    u"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";
inline constexpr char16_t kCurrentFirewallProfile[] = u"StandardProfile";
inline constexpr char16_t kAutoUpdateKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update";

class NetFwProfile {
  public:
    // EnableFirewall of the profile; the HRESULT of the failed registry read when it has none.
    HRESULT get_FirewallEnabled(VARIANT_BOOL* enabled) const;
};

class NetFwPolicy {
  public:
    HRESULT get_CurrentProfile(std::unique_ptr<NetFwProfile>* profile) const;
};

class NetFwMgr {
  public:
    HRESULT get_LocalPolicy(std::unique_ptr<NetFwPolicy>* policy) const;
};

// CoCreateInstance(CLSID_NetFwMgr, ...); REGDB_E_CLASSNOTREG when the image cannot be opened.
HRESULT CreateNetFwMgr(std::unique_ptr<NetFwMgr>* manager);

class AutomaticUpdatesSettings {
  public:
    // AUOptions (native view): 0 not configured (no value), 1 disabled, 2 notify before
    // download, 3 notify before installation, 4 scheduled installation.
    HRESULT get_NotificationLevel(LONG* level) const;
};

class AutomaticUpdates {
  public:
    HRESULT get_Settings(std::unique_ptr<AutomaticUpdatesSettings>* settings) const;
};

// CoCreateInstance(CLSID_AutomaticUpdates, ...); REGDB_E_CLASSNOTREG without an image.
HRESULT CreateAutomaticUpdates(std::unique_ptr<AutomaticUpdates>* updates);

// A fresh image: the firewall on in every profile of the release, and automatic updates set
// to scheduled installation (4), the "recommended settings" of Windows set-up. Inside the
// caller's transaction.
LONG WriteSecurityDefaults(sqlite3* db, const ImageOptions& options);

// A fresh image's Schannel.dll (the security package that keeps the SSL session cache) in
// System32, and in SysWOW64 on x64.
bool WriteSecurityModuleFiles(const std::filesystem::path& driveC, const WindowsLayout& layout);

}  // namespace Quarvel::Platform
