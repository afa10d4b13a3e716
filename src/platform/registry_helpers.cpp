// The typed helpers of registry_api.h and the names of the predefined keys.
#include "common/text_convert.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::Platform {

namespace {

// Opens the key with KEY_QUERY_VALUE plus the caller's access flags, such as KEY_WOW64_64KEY. It
// asks for the value's size with no buffer, then reads into a buffer of that size. The second
// resize trims the data to the byte count the read reported.
LONG ReadValue(HKEY root, std::u16string_view subKey, std::u16string_view valueName, REGSAM sam,
               DWORD* type, std::vector<BYTE>* data) {
    UniqueHKey key;
    if (const LONG rc = RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | sam, key.Put());
        rc != ERROR_SUCCESS) {
        return rc;
    }
    DWORD size = 0;
    if (const LONG rc = RegQueryValueExW(key.Get(), valueName, type, nullptr, &size);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    data->resize(size);
    const LONG rc = RegQueryValueExW(key.Get(), valueName, type, data->data(), &size);
    data->resize(size);
    return rc;
}

// Creates any missing keys on the path, or opens the existing key, before setting the value, so a
// write needs no separate create call.
LONG WriteValue(HKEY root, std::u16string_view subKey, std::u16string_view valueName, DWORD type,
                const std::vector<BYTE>& data, REGSAM sam) {
    UniqueHKey key;
    if (const LONG rc = RegCreateKeyExW(root, subKey, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | sam,
                                        key.Put(), nullptr);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    return RegSetValueExW(key.Get(), valueName, type, data.data(), static_cast<DWORD>(data.size()));
}

}  // namespace

// Matches either the full or the short name, ignoring case, so "hkcu" and "HKEY_CURRENT_USER" both
// give HKEY_CURRENT_USER. Any other name yields nullptr.
HKEY ParseRootKey(std::u16string_view name) {
    struct Root {
        std::u16string_view longName;
        std::u16string_view shortName;
        HKEY key;
    };
    static const Root roots[] = {
        {u"HKEY_LOCAL_MACHINE", u"HKLM", HKEY_LOCAL_MACHINE},
        {u"HKEY_CURRENT_USER", u"HKCU", HKEY_CURRENT_USER},
        {u"HKEY_CLASSES_ROOT", u"HKCR", HKEY_CLASSES_ROOT},
        {u"HKEY_USERS", u"HKU", HKEY_USERS},
        {u"HKEY_CURRENT_CONFIG", u"HKCC", HKEY_CURRENT_CONFIG},
    };
    for (const auto& root : roots) {
        if (EqualsNoCase(name, root.longName) || EqualsNoCase(name, root.shortName)) {
            return root.key;
        }
    }
    return nullptr;
}

// Accepts REG_SZ and REG_EXPAND_SZ, and returns expandable text as stored, with no variables
// replaced. Any other type gives ERROR_INVALID_DATA and leaves *value unchanged.
LONG RegReadString(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                   std::u16string* value, REGSAM sam) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (const LONG rc = ReadValue(root, subKey, valueName, sam, &type, &data);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    *value = DecodeRegString(data);
    return ERROR_SUCCESS;
}

// Looks in HKEY_CURRENT_USER first and then in HKEY_LOCAL_MACHINE, so a user value of another type
// falls through to the machine one. Every failure, whatever its cause, ends as
// ERROR_FILE_NOT_FOUND with data emptied.
LONG SHRegGetUSValueW(std::u16string_view subKey, std::u16string_view valueName, DWORD type,
                      std::vector<BYTE>* data) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        DWORD found = 0;
        if (ReadValue(root, subKey, valueName, 0, &found, data) == ERROR_SUCCESS && found == type) {
            return ERROR_SUCCESS;
        }
    }
    data->clear();
    return ERROR_FILE_NOT_FOUND;
}

LONG RegReadDword(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                  DWORD* value, REGSAM sam) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (const LONG rc = ReadValue(root, subKey, valueName, sam, &type, &data);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    // Only a 4-byte REG_DWORD passes; a REG_QWORD or shorter data gives ERROR_INVALID_DATA and
    // leaves *value unchanged.
    if (type != REG_DWORD || data.size() != 4) return ERROR_INVALID_DATA;
    *value = static_cast<DWORD>(DecodeRegInteger(data));
    return ERROR_SUCCESS;
}

LONG RegWriteString(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                    std::u16string_view value, DWORD type, REGSAM sam) {
    // The type is passed through, so the same encoding serves REG_SZ and REG_EXPAND_SZ. The stored
    // bytes include the two-byte terminator.
    return WriteValue(root, subKey, valueName, type, EncodeRegString(value), sam);
}

LONG RegWriteDword(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                   DWORD value, REGSAM sam) {
    return WriteValue(root, subKey, valueName, REG_DWORD, EncodeRegDword(value), sam);
}

}  // namespace Quarvel::Platform
