// Internet Explorer's URL security manager and zone manager over the registry, as IE keeps
// them below "Software\Microsoft\Windows\CurrentVersion\Internet Settings":
//   ZoneMap\Domains\<domain>\<sub-domain>  DWORD values named by scheme ("http", "https") or
//                                          "*", holding the zone (HKCU; HKLM machine-wide)
//   Zones\<n>                              DisplayName, Description, Icon, Flags, CurrentLevel,
//                                          RecommendedLevel, MinLevel and the policy values
//                                          ("1201" ...) (HKCU, else HKLM)
//   TemplatePolicies\<Low|MedLow|Medium|MedHigh|High>  the policy values of each level (HKLM)
// Results are HRESULTs, as the COM interfaces give them.
#pragma once

#include <memory>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Platform {

inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);

inline constexpr DWORD URLZONE_LOCAL_MACHINE = 0;
inline constexpr DWORD URLZONE_INTRANET = 1;
inline constexpr DWORD URLZONE_TRUSTED = 2;
inline constexpr DWORD URLZONE_INTERNET = 3;
inline constexpr DWORD URLZONE_UNTRUSTED = 4;

inline constexpr DWORD URLTEMPLATE_CUSTOM = 0x00000;
inline constexpr DWORD URLTEMPLATE_LOW = 0x10000;
inline constexpr DWORD URLTEMPLATE_MEDLOW = 0x10500;
inline constexpr DWORD URLTEMPLATE_MEDIUM = 0x11000;
inline constexpr DWORD URLTEMPLATE_MEDHIGH = 0x11500;
inline constexpr DWORD URLTEMPLATE_HIGH = 0x12000;

inline constexpr DWORD SZM_CREATE = 0;
inline constexpr DWORD SZM_DELETE = 1;

inline constexpr DWORD ZAFLAGS_REQUIRE_VERIFICATION = 0x4;

inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD MAX_ZONE_DESCRIPTION = 200;

struct ZONEATTRIBUTES {
    DWORD cbSize;
    char16_t szDisplayName[MAX_PATH];
    char16_t szDescription[MAX_ZONE_DESCRIPTION];
    char16_t szIconPath[MAX_PATH];
    DWORD dwTemplateMinLevel;
    DWORD dwTemplateRecommended;
    DWORD dwTemplateCurrentLevel;
    DWORD dwFlags;
};
static_assert(sizeof(ZONEATTRIBUTES) == 1460);

inline constexpr char16_t kInternetSettingsKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// IInternetSecurityManager.
class InternetSecurityManager {
  public:
    // about: and file: URLs are the local machine. Otherwise the most specific mapping of the
    // host (a key's mapping covers its sub-domains), its scheme's value before "*", the user's
    // map before the machine's; an unmapped host without a dot is the intranet, any other
    // host the Internet. A pattern without a scheme is looked up as http. E_INVALIDARG when
    // there is no host.
    HRESULT MapUrlToZone(std::u16string_view url, DWORD* zone, DWORD flags);
    // Maps the pattern ("[scheme://][*.]host") in the user's map. SZM_CREATE: ERROR_FILE_EXISTS
    // (as an HRESULT) when the pattern is mapped to another zone, E_ACCESSDENIED when the
    // zone requires server verification and the pattern is not https. SZM_DELETE:
    // ERROR_FILE_NOT_FOUND (as an HRESULT) unless the pattern is mapped to that zone.
    HRESULT SetZoneMapping(DWORD zone, std::u16string_view pattern, DWORD flags);
};

// IInternetZoneManager.
class InternetZoneManager {
  public:
    // E_INVALIDARG for a zone the machine does not have.
    HRESULT GetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes);
    HRESULT SetZoneAttributes(DWORD zone, const ZONEATTRIBUTES* attributes);
    // Writes every policy value of the template level into the user's zone; E_INVALIDARG for a
    // level that has no template (custom).
    HRESULT CopyTemplatePoliciesToZone(DWORD templateLevel, DWORD zone, DWORD reserved);
};

// CoCreateInstance of CLSID_InternetSecurityManager and CLSID_InternetZoneManager:
// REGDB_E_CLASSNOTREG when there is no machine (so no Internet Explorer) to serve them.
HRESULT CreateInternetSecurityManager(std::unique_ptr<InternetSecurityManager>* manager);
HRESULT CreateInternetZoneManager(std::unique_ptr<InternetZoneManager>* manager);

// The name of a template level's key below TemplatePolicies; null for custom and unknown ones.
const char16_t* TemplatePolicyName(DWORD templateLevel);

}  // namespace Quarvel::Platform
