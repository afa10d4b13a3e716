// The registry of the machine with the Win32 calls' shapes and error codes (LONG, 0 on
// success). Key and value names compare without case; data is stored as Windows stores it.
// In a 32-bit view on an x64 image, HKLM\Software is redirected to HKLM\Software\Wow6432Node
// (and HKCR to its Wow6432Node) unless KEY_WOW64_64KEY is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

struct RegistryKeyObject;
using HKEY = RegistryKeyObject*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::uintptr_t{0x80000005});

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE_ACCESS = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// An empty value name is the key's default value. Missing keys give ERROR_FILE_NOT_FOUND;
// a too small buffer ERROR_MORE_DATA with the needed size in *dataSize.
LONG RegOpenKeyExW(HKEY root, std::u16string_view subKey, DWORD options, REGSAM sam, HKEY* result);
LONG RegCreateKeyExW(HKEY root, std::u16string_view subKey, DWORD options, REGSAM sam, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, std::u16string_view valueName);
// Fails with ERROR_ACCESS_DENIED when the key has sub-keys, as Windows does.
LONG RegDeleteKeyExW(HKEY root, std::u16string_view subKey, REGSAM sam, DWORD reserved);
LONG RegDeleteTreeW(HKEY root, std::u16string_view subKey);
// ERROR_NO_MORE_ITEMS past the end. Sub-keys and values enumerate in name order.
LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name);
LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                   std::vector<BYTE>* data);
LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength);

// "HKEY_LOCAL_MACHINE" or "HKLM" (any case) and the other roots; null for anything else.
HKEY ParseRootKey(std::u16string_view name);

// Typed helpers over the calls above, for tools and tests.
LONG RegReadString(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                   std::u16string* value, REGSAM sam = 0);
LONG RegReadDword(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                  DWORD* value, REGSAM sam = 0);
LONG RegWriteString(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                    std::u16string_view value, DWORD type = REG_SZ, REGSAM sam = 0);
LONG RegWriteDword(HKEY root, std::u16string_view subKey, std::u16string_view valueName,
                   DWORD value, REGSAM sam = 0);

// SHRegGetUSValueW with the user's value preferred and no default: the whole value of that type
// under HKEY_CURRENT_USER, else under HKEY_LOCAL_MACHINE. ERROR_FILE_NOT_FOUND when neither
// holds one of that type.
LONG SHRegGetUSValueW(std::u16string_view subKey, std::u16string_view valueName, DWORD type,
                      std::vector<BYTE>* data);

// Owns an open key; closes it on destruction.
class UniqueHKey {
  public:
    UniqueHKey() = default;
    explicit UniqueHKey(HKEY key) : key_(key) {}
    UniqueHKey(UniqueHKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    UniqueHKey& operator=(UniqueHKey&& other) noexcept {
        if (this != &other) {
            Reset(other.key_);
            other.key_ = nullptr;
        }
        return *this;
    }
    UniqueHKey(const UniqueHKey&) = delete;
    UniqueHKey& operator=(const UniqueHKey&) = delete;
    ~UniqueHKey() { Reset(); }

    HKEY Get() const { return key_; }
    HKEY* Put() {
        Reset();
        return &key_;
    }
    void Reset(HKEY key = nullptr) {
        if (key_) RegCloseKey(key_);
        key_ = key;
    }

  private:
    HKEY key_ = nullptr;
};

}  // namespace Quarvel::Platform
