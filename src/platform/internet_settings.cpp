/*
 * Reads the current user's Internet Settings key through the machine's registry calls and fills an
 * IEProxyConfig. ReadDword and ReadText turn missing or mistyped values into 0 and no value, and
 * AutoDetectOn combines the AutoDetect value with the flags of the DefaultConnectionSettings
 * record.
 */
#include "platform/internet_settings.h"

#include "common/last_error.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::Platform {

namespace {

constexpr std::u16string_view kSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// The flags of the connection settings record that say "detect settings automatically".
constexpr DWORD kProxyTypeAutoDetect = 0x8;

// Queries the size first, then the data, and trims to the size the second query returns. A missing
// value, a type other than REG_SZ or REG_EXPAND_SZ, or a value that decodes to empty text all give
// no value.
std::optional<std::u16string> ReadText(HKEY key, std::u16string_view name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    RegistryBytes data(size);
    if (RegQueryValueExW(key, name, &type, data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    data.resize(size);
    std::u16string text = DecodeRegString(data);
    if (text.empty()) return std::nullopt;
    return text;
}

// Any failure, another type or a size other than four bytes reads as 0, so an absent switch counts
// as off.
DWORD ReadDword(HKEY key, std::u16string_view name) {
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, &type, data, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof data) {
        return 0;
    }
    return static_cast<DWORD>(DecodeRegInteger(RegistryBytes(data, data + 4)));
}

// Automatic detection as the "LAN settings" dialog stores it: in the flags of the
// connection settings record, or as the AutoDetect value.
bool AutoDetectOn(HKEY settings) {
    if (ReadDword(settings, u"AutoDetect") != 0) return true;
    UniqueHKey connections;
    if (RegOpenKeyExW(settings, u"Connections", 0, KEY_QUERY_VALUE, connections.Put()) !=
        ERROR_SUCCESS) {
        return false;
    }
    // A record larger than this buffer makes the query not succeed, which reads as detection off.
    BYTE record[1024];
    DWORD size = sizeof record;
    DWORD type = 0;
    if (RegQueryValueExW(connections.Get(), u"DefaultConnectionSettings", &type, record, &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY || size < 12) {
        return false;
    }
    // The flags are the four bytes at offset 8, decoded by DecodeRegInteger; the size check above
    // ensures all four were read.
    return (DecodeRegInteger(RegistryBytes(record + 8, record + 12)) & kProxyTypeAutoDetect) != 0;
}

}  // namespace

BOOL GetIEProxyConfigForCurrentUser(IEProxyConfig* config) {
    if (!config) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *config = {};
    UniqueHKey settings;
    const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, settings.Put());
    // A user without the key gets the empty configuration and TRUE; any other open error becomes
    // the last error.
    if (rc == ERROR_FILE_NOT_FOUND) return TRUE;
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    // Proxy server and bypass list are read only while ProxyEnable is non-zero; the auto-config
    // URL and detection are read regardless.
    if (ReadDword(settings.Get(), u"ProxyEnable") != 0) {
        config->proxy = ReadText(settings.Get(), u"ProxyServer");
        config->proxyBypass = ReadText(settings.Get(), u"ProxyOverride");
    }
    config->autoConfigUrl = ReadText(settings.Get(), u"AutoConfigURL");
    config->autoDetect = AutoDetectOn(settings.Get());
    return TRUE;
}

}  // namespace Quarvel::Platform
