// The URL security manager: zones of URLs and the user's site-to-zone map.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/text_convert.h"
#include "platform/registry_api.h"
#include "platform/url_security.h"

namespace Quarvel::Platform {

namespace {

// Each mapped site is a key under this path, in the user's hive or the machine's; only the user's
// keys are written and deleted here.
const std::u16string kDomainsKey = std::u16string(kInternetSettingsKey) + u"\\ZoneMap\\Domains";

// A URL or site pattern as the zone map files it: Domains\<domain>\<sub> (sub empty for the
// domain's own key), the value named by the scheme or "*".
struct SitePattern {
    std::u16string scheme;
    std::u16string host;
    std::u16string domain;
    std::u16string sub;

    std::u16string KeyPath() const {
        return sub.empty() ? kDomainsKey + u"\\" + domain
                           : kDomainsKey + u"\\" + domain + u"\\" + sub;
    }
};

std::optional<SitePattern> ParsePattern(std::u16string_view text) {
    SitePattern p;
    std::u16string_view rest = text;
    if (const auto colon = rest.find(u"://"); colon != std::u16string_view::npos) {
        p.scheme = AsciiLower(rest.substr(0, colon));
        rest.remove_prefix(colon + 3);
    } else {
        // Without "://" the pattern applies to every scheme and is filed under the "*" value.
        p.scheme = u"*";
    }
    rest = rest.substr(0, rest.find_first_of(u"/?#"));
    if (const auto at = rest.rfind(u'@'); at != std::u16string_view::npos)
        rest.remove_prefix(at + 1);
    rest = rest.substr(0, rest.find(u':'));
    bool wildcard = false;
    if (rest.starts_with(u"*.")) {
        wildcard = true;
        rest.remove_prefix(2);
    }
    if (p.scheme.empty() || rest.empty() || rest.find(u'*') != std::u16string_view::npos ||
        rest.front() == u'.' || rest.back() == u'.') {
        return std::nullopt;
    }
    p.host = AsciiLower(rest);
    // The domain is the host's last two labels; the labels in front of it name the sub-key.
    std::size_t cut = p.host.rfind(u'.');
    if (cut != std::u16string::npos)
        cut = cut == 0 ? std::u16string::npos : p.host.rfind(u'.', cut - 1);
    // A host of one or two labels, such as localhost or example.com, is its own domain and has no
    // sub-key.
    if (cut == std::u16string::npos) {
        p.domain = p.host;
    } else {
        p.domain = p.host.substr(cut + 1);
        p.sub = (wildcard ? u"*." : u"") + p.host.substr(0, cut);
    }
    return p;
}

// Only a REG_DWORD of exactly four bytes counts as a zone; the bytes are assembled least
// significant first.
std::optional<DWORD> ReadZone(HKEY key, std::u16string_view name) {
    DWORD type = 0;
    BYTE data[4];
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, &type, data, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof data) {
        return std::nullopt;
    }
    return static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
}

// The zone of the key's scheme value, else of its "*" value.
std::optional<DWORD> ZoneOfKey(HKEY key, std::u16string_view scheme) {
    if (auto zone = ReadZone(key, scheme)) return zone;
    return ReadZone(key, u"*");
}

// Whether a sub-key name covers the labels in front of the domain.
bool SubCovers(std::u16string_view sub, std::u16string_view front) {
    if (sub.starts_with(u"*.")) sub.remove_prefix(2);
    return EqualsNoCase(front, sub) ||
           (front.size() > sub.size() && front[front.size() - sub.size() - 1] == u'.' &&
            EqualsNoCase(front.substr(front.size() - sub.size()), sub));
}

std::optional<DWORD> LookUp(HKEY root, REGSAM view, const SitePattern& site) {
    UniqueHKey domain;
    if (RegOpenKeyExW(root, kDomainsKey + u"\\" + site.domain, 0, KEY_READ | view, domain.Put()) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::u16string front =
        site.host.size() > site.domain.size()
            ? site.host.substr(0, site.host.size() - site.domain.size() - 1)
            : std::u16string();
    // The sub-keys that cover the host, most labels first.
    std::vector<std::u16string> covering;
    std::u16string name;
    // A host equal to its domain has no front, so no sub-key is listed.
    for (DWORD i = 0; !front.empty() && RegEnumKeyExW(domain.Get(), i, &name) == ERROR_SUCCESS;
         ++i) {
        if (SubCovers(name, front)) covering.push_back(name);
    }
    const auto bare = [](const std::u16string& s) {
        return s.starts_with(u"*.") ? s.size() - 2 : s.size();
    };
    std::stable_sort(covering.begin(), covering.end(),
                     [&](const auto& a, const auto& b) { return bare(a) > bare(b); });
    for (const auto& sub : covering) {
        UniqueHKey key;
        // A sub-key that cannot be opened is skipped rather than failing the lookup.
        if (RegOpenKeyExW(domain.Get(), sub, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) continue;
        if (auto zone = ZoneOfKey(key.Get(), site.scheme)) return zone;
    }
    return ZoneOfKey(domain.Get(), site.scheme);
}

// The zone's Flags value comes from the user's hive, else the machine's, else 0.
DWORD ZoneFlags(DWORD zone) {
    const std::u16string key =
        std::u16string(kInternetSettingsKey) + u"\\Zones\\" + Utf8ToUtf16(std::to_string(zone));
    DWORD flags = 0;
    if (RegReadDword(HKEY_CURRENT_USER, key, u"Flags", &flags) == ERROR_SUCCESS) return flags;
    if (RegReadDword(HKEY_LOCAL_MACHINE, key, u"Flags", &flags) == ERROR_SUCCESS) return flags;
    return 0;
}

bool KeyIsEmpty(HKEY key) {
    DWORD subKeys = 0, values = 0;
    return RegQueryInfoKeyW(key, &subKeys, nullptr, &values, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys == 0 && values == 0;
}

// The inner scope closes the key before it is deleted; a key with any value or sub-key, or one
// that cannot be opened, stays.
void RemoveIfEmpty(const std::u16string& path) {
    {
        UniqueHKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key.Put()) != ERROR_SUCCESS ||
            !KeyIsEmpty(key.Get())) {
            return;
        }
    }
    RegDeleteKeyExW(HKEY_CURRENT_USER, path, 0, 0);
}

// Mapping a site and scheme again to the same zone succeeds without a write; a mapping to another
// zone gives ERROR_FILE_EXISTS.
HRESULT Create(DWORD zone, const SitePattern& site) {
    UniqueHKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, site.KeyPath(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS) {
        if (const auto mapped = ReadZone(key.Get(), site.scheme)) {
            return *mapped == zone ? S_OK : HResultFromWin32(ERROR_FILE_EXISTS);
        }
    }
    // A zone flagged for verification takes only https patterns, so "*" and http are refused.
    if ((ZoneFlags(zone) & ZAFLAGS_REQUIRE_VERIFICATION) && site.scheme != u"https") {
        return E_ACCESSDENIED;
    }
    return HResultFromWin32(
        static_cast<DWORD>(RegWriteDword(HKEY_CURRENT_USER, site.KeyPath(), site.scheme, zone)));
}

HRESULT Delete(DWORD zone, const SitePattern& site) {
    {
        UniqueHKey key;
        LONG rc =
            RegOpenKeyExW(HKEY_CURRENT_USER, site.KeyPath(), 0, KEY_READ | KEY_WRITE, key.Put());
        if (rc != ERROR_SUCCESS) return HResultFromWin32(static_cast<DWORD>(rc));
        // Only a mapping to the given zone is deleted; a missing value or another zone gives
        // ERROR_FILE_NOT_FOUND.
        if (ReadZone(key.Get(), site.scheme) != zone) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        rc = RegDeleteValueW(key.Get(), site.scheme);
        if (rc != ERROR_SUCCESS) return HResultFromWin32(static_cast<DWORD>(rc));
    }
    // Keys left without mappings go, as the sites dialog leaves none behind.
    if (!site.sub.empty()) RemoveIfEmpty(site.KeyPath());
    // The domain key goes after the sub-key, since removing the sub-key may be what leaves it
    // empty.
    RemoveIfEmpty(kDomainsKey + u"\\" + site.domain);
    return S_OK;
}

}  // namespace

// about: and file: URLs are the local machine zone without a lookup; otherwise the user's map is
// asked first, then the machine's, and an unmapped host without a dot counts as intranet, any
// other as internet.
HRESULT InternetSecurityManager::MapUrlToZone(std::u16string_view url, DWORD* zone, DWORD) {
    if (!zone) return E_INVALIDARG;
    if (StartsWithNoCase(url, u"about:") || StartsWithNoCase(url, u"file:")) {
        *zone = URLZONE_LOCAL_MACHINE;
        return S_OK;
    }
    auto site = ParsePattern(url);
    if (!site) return E_INVALIDARG;
    // A URL with no scheme is looked up as http; ZoneOfKey still falls back to the "*" value.
    if (site->scheme == u"*") site->scheme = u"http";
    // The machine-wide map is one for both views.
    if (auto mapped = LookUp(HKEY_CURRENT_USER, 0, *site)) {
        *zone = *mapped;
    } else if (auto machine = LookUp(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, *site)) {
        *zone = *machine;
    } else {
        *zone = site->host.find(u'.') == std::u16string::npos ? URLZONE_INTRANET : URLZONE_INTERNET;
    }
    return S_OK;
}

HRESULT InternetSecurityManager::SetZoneMapping(DWORD zone, std::u16string_view pattern,
                                                DWORD flags) {
    const auto site = ParsePattern(pattern);
    // Zones above URLZONE_UNTRUSTED, an unparsable pattern, or flags other than exactly SZM_CREATE
    // or SZM_DELETE are rejected.
    if (zone > URLZONE_UNTRUSTED || !site || (flags != SZM_CREATE && flags != SZM_DELETE)) {
        return E_INVALIDARG;
    }
    return flags == SZM_CREATE ? Create(zone, *site) : Delete(zone, *site);
}

}  // namespace Quarvel::Platform
