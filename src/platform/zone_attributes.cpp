// The zone manager: the attributes of a zone and the policies of its template level.
#include <algorithm>
#include <string>
#include <vector>

#include "common/text_convert.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"
#include "platform/url_security.h"

namespace Quarvel::Platform {

namespace {

// For example, zone 3 gives Software\Microsoft\Windows\CurrentVersion\Internet Settings\Zones\3;
// the same relative path is used under HKCU and HKLM.
std::u16string ZoneKey(DWORD zone) {
    return std::u16string(kInternetSettingsKey) + u"\\Zones\\" + Utf8ToUtf16(std::to_string(zone));
}

// Truncates to N-1 characters so the field always ends in NUL; for example, a 300-character name
// in szDisplayName keeps 259.
template <std::size_t N>
void CopyText(char16_t (&field)[N], std::u16string_view text) {
    const std::size_t count = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), count, field);
    field[count] = u'\0';
}

// The length runs to the first NUL, or to the whole capacity if there is none, so an unterminated
// field is never read past its end.
std::u16string_view FieldText(const char16_t* field, std::size_t capacity) {
    return {field, static_cast<std::size_t>(std::find(field, field + capacity, u'\0') - field)};
}

// Any read failure, a non-DWORD type or a size other than 4 bytes returns fallback, so a missing
// value reads as the caller's default.
DWORD ReadDwordOr(HKEY key, std::u16string_view name, DWORD fallback) {
    DWORD type = 0;
    BYTE data[4];
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, &type, data, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof data) {
        return fallback;
    }
    return static_cast<DWORD>(DecodeRegInteger(RegistryBytes(data, data + 4)));
}

// Queries twice: first without a buffer to learn the type and size, then into a buffer of that
// size, trimmed to the size the second call reports. A missing value, a non-string value or a
// failed read gives an empty string.
std::u16string ReadTextOr(HKEY key, std::u16string_view name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    RegistryBytes data(size);
    if (RegQueryValueExW(key, name, &type, data.data(), &size) != ERROR_SUCCESS) return {};
    data.resize(size);
    return DecodeRegString(data);
}

LONG WriteText(HKEY key, std::u16string_view name, std::u16string_view text) {
    const RegistryBytes data = EncodeRegString(text);
    return RegSetValueExW(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

LONG WriteDword(HKEY key, std::u16string_view name, DWORD value) {
    const RegistryBytes data = EncodeRegDword(value);
    return RegSetValueExW(key, name, REG_DWORD, data.data(), static_cast<DWORD>(data.size()));
}

}  // namespace

// Exact matches only. For example, 0x11000 gives Medium, while URLTEMPLATE_CUSTOM (0) and any
// value between the named levels give null.
const char16_t* TemplatePolicyName(DWORD templateLevel) {
    switch (templateLevel) {
        case URLTEMPLATE_LOW:
            return u"Low";
        case URLTEMPLATE_MEDLOW:
            return u"MedLow";
        case URLTEMPLATE_MEDIUM:
            return u"Medium";
        case URLTEMPLATE_MEDHIGH:
            return u"MedHigh";
        case URLTEMPLATE_HIGH:
            return u"High";
        default:
            return nullptr;
    }
}

// Any zone number is tried; a zone with a key in neither hive gives E_INVALIDARG, which is how an
// unknown zone is reported.
HRESULT InternetZoneManager::GetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes) {
    if (!attributes) return E_INVALIDARG;
    // The user's zone settings, else the machine's.
    UniqueHKey key;
    // The machine hive is opened only when the user's key is missing, and key keeps whichever
    // handle opened.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ZoneKey(zone), 0, KEY_READ, key.Put()) != ERROR_SUCCESS &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, ZoneKey(zone), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return E_INVALIDARG;
    }
    CopyText(attributes->szDisplayName, ReadTextOr(key.Get(), u"DisplayName"));
    CopyText(attributes->szDescription, ReadTextOr(key.Get(), u"Description"));
    CopyText(attributes->szIconPath, ReadTextOr(key.Get(), u"Icon"));
    // A missing level reads as URLTEMPLATE_CUSTOM (0), and missing Flags as 0.
    attributes->dwTemplateMinLevel = ReadDwordOr(key.Get(), u"MinLevel", URLTEMPLATE_CUSTOM);
    attributes->dwTemplateRecommended =
        ReadDwordOr(key.Get(), u"RecommendedLevel", URLTEMPLATE_CUSTOM);
    attributes->dwTemplateCurrentLevel =
        ReadDwordOr(key.Get(), u"CurrentLevel", URLTEMPLATE_CUSTOM);
    attributes->dwFlags = ReadDwordOr(key.Get(), u"Flags", 0);
    return S_OK;
}

// Only zones 0 to 4 are accepted, and they are always written to the user's hive, with the key
// created if needed. The step lambda keeps the first failure: later writes still run, but they
// cannot replace rc, so the result names the first error.
HRESULT InternetZoneManager::SetZoneAttributes(DWORD zone, const ZONEATTRIBUTES* attributes) {
    if (!attributes || zone > URLZONE_UNTRUSTED) return E_INVALIDARG;
    UniqueHKey key;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, ZoneKey(zone), REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, key.Put(), nullptr);
    const auto step = [&](LONG result) {
        if (rc == ERROR_SUCCESS) rc = result;
    };
    if (rc == ERROR_SUCCESS) {
        // FieldText bounds each string by its array size, so only the text before the NUL is
        // stored.
        step(WriteText(key.Get(), u"DisplayName", FieldText(attributes->szDisplayName, MAX_PATH)));
        step(WriteText(key.Get(), u"Description",
                       FieldText(attributes->szDescription, MAX_ZONE_DESCRIPTION)));
        step(WriteText(key.Get(), u"Icon", FieldText(attributes->szIconPath, MAX_PATH)));
        step(WriteDword(key.Get(), u"MinLevel", attributes->dwTemplateMinLevel));
        step(WriteDword(key.Get(), u"RecommendedLevel", attributes->dwTemplateRecommended));
        step(WriteDword(key.Get(), u"CurrentLevel", attributes->dwTemplateCurrentLevel));
        step(WriteDword(key.Get(), u"Flags", attributes->dwFlags));
    }
    // If the key cannot be created, every write is skipped and the creation error is returned.
    return HResultFromWin32(static_cast<DWORD>(rc));
}

// The reserved argument is ignored. The template is read from the machine hive only; a missing
// template key returns its open error as an HRESULT.
HRESULT InternetZoneManager::CopyTemplatePoliciesToZone(DWORD templateLevel, DWORD zone, DWORD) {
    const char16_t* name = TemplatePolicyName(templateLevel);
    if (!name || zone > URLZONE_UNTRUSTED) return E_INVALIDARG;
    UniqueHKey source;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            std::u16string(kInternetSettingsKey) + u"\\TemplatePolicies\\" + name,
                            0, KEY_READ, source.Put());
    if (rc != ERROR_SUCCESS) return HResultFromWin32(static_cast<DWORD>(rc));
    UniqueHKey target;
    // If the user's key cannot be created, the loop never runs and that error is returned.
    rc = RegCreateKeyExW(HKEY_CURRENT_USER, ZoneKey(zone), REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_WRITE, target.Put(), nullptr);
    std::u16string value;
    DWORD type = 0;
    std::vector<BYTE> data;
    // Values are enumerated by index until ERROR_NO_MORE_ITEMS, which ends the loop with rc still
    // at success. Any other enumeration or write error stops the copy, leaving earlier values
    // written. Names, types and raw bytes are copied unchanged, and zone values that the template
    // lacks are left as they are.
    for (DWORD i = 0; rc == ERROR_SUCCESS; ++i) {
        const LONG next = RegEnumValueW(source.Get(), i, &value, &type, &data);
        if (next == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) break;
        rc = next;
        if (rc == ERROR_SUCCESS) {
            rc = RegSetValueExW(target.Get(), value, type, data.data(),
                                static_cast<DWORD>(data.size()));
        }
    }
    return HResultFromWin32(static_cast<DWORD>(rc));
}

// Both factories only check that a machine is open; the managers read and write the registry on
// each call.
HRESULT CreateInternetSecurityManager(std::unique_ptr<InternetSecurityManager>* manager) {
    if (!manager) return E_POINTER;
    if (!TryCurrentMachine()) return REGDB_E_CLASSNOTREG;
    *manager = std::make_unique<InternetSecurityManager>();
    return S_OK;
}

HRESULT CreateInternetZoneManager(std::unique_ptr<InternetZoneManager>* manager) {
    if (!manager) return E_POINTER;
    if (!TryCurrentMachine()) return REGDB_E_CLASSNOTREG;
    *manager = std::make_unique<InternetZoneManager>();
    return S_OK;
}

}  // namespace Quarvel::Platform
