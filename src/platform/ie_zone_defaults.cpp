// Internet Explorer 11's zones as a fresh installation has them.
#include <array>
#include <string>

#include "platform/probe_defaults.h"
#include "platform/url_security.h"

namespace Quarvel::Platform {

namespace {

constexpr std::array<DWORD, 5> kTemplateLevels = {
    URLTEMPLATE_LOW, URLTEMPLATE_MEDLOW, URLTEMPLATE_MEDIUM, URLTEMPLATE_MEDHIGH, URLTEMPLATE_HIGH};

// A representative set of URL actions with their value in each template (Low, MedLow,
// Medium, MedHigh, High): 0 enable, 1 prompt, 3 disable.
struct Policy {
    const char16_t* action;
    std::array<DWORD, 5> values;
};
constexpr Policy kPolicies[] = {
    {u"1001", {0, 1, 1, 1, 3}},  // download signed ActiveX controls
    {u"1004", {1, 3, 3, 3, 3}},  // download unsigned ActiveX controls
    {u"1200", {0, 0, 0, 0, 3}},  // run ActiveX controls and plug-ins
    {u"1201", {1, 3, 3, 3, 3}},  // initialise and script ActiveX controls not marked as safe
    {u"1208", {0, 0, 0, 0, 3}},  // run ActiveX controls that have not run before without prompt
    {u"1400", {0, 0, 0, 0, 3}},  // active scripting
    {u"1406", {0, 1, 3, 3, 3}},  // access data sources across domains
    {u"1609", {0, 1, 1, 1, 3}},  // display mixed content
    {u"1803", {0, 0, 0, 0, 3}},  // file download
    {u"2101", {0, 0, 3, 3, 3}},  // websites in less privileged zones may navigate into this one
    {u"2201", {0, 0, 3, 3, 3}},  // automatic prompting for ActiveX controls
    {u"2500", {3, 3, 3, 0, 0}},  // protected mode
};

struct Zone {
    const char16_t* name;
    const char16_t* description;
    const char16_t* icon;
    DWORD flags;
    DWORD minLevel;
    DWORD recommended;
    DWORD current;
};
constexpr Zone kZones[] = {
    {u"Computer", u"Your computer", u"explorer.exe#0100", 0x21, URLTEMPLATE_LOW, URLTEMPLATE_LOW,
     URLTEMPLATE_LOW},
    {u"Local intranet",
     u"This zone contains all Web sites that are on your organization's intranet.",
     u"shell32.dll#0018", 0xDB, URLTEMPLATE_LOW, URLTEMPLATE_MEDLOW, URLTEMPLATE_MEDLOW},
    {u"Trusted sites",
     u"This zone contains Web sites that you trust not to damage your computer or data.",
     u"inetcpl.cpl#00004480", 0x47, URLTEMPLATE_LOW, URLTEMPLATE_MEDIUM, URLTEMPLATE_MEDIUM},
    {u"Internet", u"This zone contains all Web sites you haven't placed in other zones",
     u"inetcpl.cpl#001313", 0x01, URLTEMPLATE_MEDIUM, URLTEMPLATE_MEDHIGH, URLTEMPLATE_MEDHIGH},
    {u"Restricted sites",
     u"This zone contains Web sites that could potentially damage your computer or data.",
     u"inetcpl.cpl#00004481", 0x03, URLTEMPLATE_HIGH, URLTEMPLATE_HIGH, URLTEMPLATE_HIGH},
};

std::size_t TemplateIndex(DWORD level) {
    for (std::size_t i = 0; i < kTemplateLevels.size(); ++i) {
        if (kTemplateLevels[i] == level) return i;
    }
    return 0;
}

void WriteZones(DefaultsWriter& hive, const std::u16string& settings) {
    for (std::size_t n = 0; n < std::size(kZones); ++n) {
        const Zone& zone = kZones[n];
        const std::u16string key = settings + u"\\Zones\\" + std::u16string(1, u'0' + n);
        hive.Sz(key, u"DisplayName", zone.name);
        hive.Sz(key, u"Description", zone.description);
        hive.Sz(key, u"Icon", zone.icon);
        hive.Dword(key, u"Flags", zone.flags);
        hive.Dword(key, u"MinLevel", zone.minLevel);
        hive.Dword(key, u"RecommendedLevel", zone.recommended);
        hive.Dword(key, u"CurrentLevel", zone.current);
        for (const Policy& policy : kPolicies) {
            hive.Dword(key, policy.action, policy.values[TemplateIndex(zone.current)]);
        }
    }
}

}  // namespace

LONG WriteIeZoneDefaults(sqlite3* db, const ImageOptions& options, std::u16string_view userSid) {
    DefaultsWriter hklm(db, kMachineHive);
    std::vector<std::u16string> roots = {u"SOFTWARE"};
    if (options.arch == Architecture::X64) roots.push_back(u"SOFTWARE\\Wow6432Node");
    for (const auto& root : roots) {
        const std::u16string settings =
            root + u"\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
        WriteZones(hklm, settings);
        for (std::size_t t = 0; t < kTemplateLevels.size(); ++t) {
            const std::u16string key =
                settings + u"\\TemplatePolicies\\" + TemplatePolicyName(kTemplateLevels[t]);
            for (const Policy& policy : kPolicies) hklm.Dword(key, policy.action, policy.values[t]);
        }
        hklm.Key(settings + u"\\ZoneMap\\Domains");
        hklm.Key(settings + u"\\ZoneMap\\EscDomains");
    }

    DefaultsWriter hku(db, kUsersHive);
    const std::u16string settings =
        std::u16string(userSid) +
        u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    WriteZones(hku, settings);
    const std::u16string zoneMap = settings + u"\\ZoneMap";
    hku.Dword(zoneMap, u"ProxyBypass", 1);
    hku.Dword(zoneMap, u"IntranetName", 1);
    hku.Dword(zoneMap, u"UNCAsIntranet", 1);
    hku.Dword(zoneMap, u"AutoDetect", 0);
    hku.Key(zoneMap + u"\\Domains");
    hku.Key(zoneMap + u"\\EscDomains");
    return hklm.Error() != ERROR_SUCCESS ? hklm.Error() : hku.Error();
}

}  // namespace Quarvel::Platform
