// A registry key object that owns its handle and remembers the view (KEY_WOW64_32KEY /
// KEY_WOW64_64KEY) it was opened in. Every operation returns the Win32 code: 0 success,
// 2 key or value absent, 13 a value of the wrong type or shape, 234 a buffer too small.
#pragma once

#include <string>
#include <string_view>

#include "common/win32_types.h"
#include "platform/registry_api.h"

namespace Quarvel::System {

class RegistryKey {
  public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // On success the previous handle is closed and replaced and the view bits are taken from
    // access; on failure the object is unchanged.
    LONG OpenKey(Platform::HKEY parent, std::u16string_view path, Platform::REGSAM access);
    // As OpenKey; missing keys on the path are created.
    LONG CreateKey(Platform::HKEY parent, std::u16string_view path, Platform::REGSAM access);

    // 13 when the value is not a REG_DWORD of four bytes.
    LONG ReadDword(std::u16string_view name, DWORD* value) const;
    // buffer holds *length characters. 13 unless the value is REG_SZ or REG_EXPAND_SZ of an even
    // number of bytes ending in a NUL character; 234 when it does not fit. Empty data gives an
    // empty string. On success *length is the number of characters, terminator included.
    LONG ReadString(std::u16string_view name, char16_t* buffer, DWORD* length) const;
    // The same into a buffer of capacity characters; *text (up to the first NUL) is set only on
    // success.
    LONG ReadString(std::u16string_view name, std::u16string* text, DWORD capacity) const;
    // 13 when the value is not REG_BINARY; 234 when it does not fit in *length bytes.
    LONG ReadBinary(std::u16string_view name, BYTE* buffer, DWORD* length) const;
    // Whatever the type: RegQueryValueExW's own result.
    LONG ReadRaw(std::u16string_view name, DWORD* type, BYTE* buffer, DWORD* length) const;

    LONG WriteDword(std::u16string_view name, DWORD value);
    // 13 when text is null; the data is the text with its terminator.
    LONG WriteString(std::u16string_view name, const char16_t* text, DWORD type = Platform::REG_SZ);
    LONG WriteBinary(std::u16string_view name, const BYTE* data, DWORD length);
    LONG DeleteValue(std::u16string_view name);

    // RegDeleteKeyExW in this key's view where advapi32 exports it, else RegDeleteKeyW. A key
    // with sub-keys is not deleted.
    LONG DeleteSubKey(std::u16string_view name);
    // The key and everything below it: the first error met, else the final DeleteSubKey's
    // result (2 when there is nothing to delete).
    LONG DeleteTree(std::u16string_view name);

    LONG CloseKey();

    Platform::HKEY Handle() const { return key_; }
    Platform::REGSAM ViewBits() const { return view_; }

  private:
    LONG Adopt(LONG result, Platform::HKEY key, Platform::REGSAM access);

    Platform::HKEY key_ = nullptr;
    Platform::REGSAM view_ = 0;
};

}  // namespace Quarvel::System
