/*
 * Wraps one open registry handle together with the WOW64 view bits it was opened with, and builds
 * type-checked reads, little-endian DWORD writes and recursive deletion on the raw registry calls.
 * OpenKey and CreateKey install a handle only through Adopt, CloseKey resets both handle and view,
 * and the move operations transfer them so that each handle has exactly one owner. Each read first
 * queries the type and size, then reads into the caller's buffer and checks the value again.
 * DeleteTree reopens the key in the same view, empties it depth first and then removes it through
 * DeleteSubKey.
 */
#include "system/registry_key.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/machine_image.h"
#include "system/module_exports.h"

namespace Quarvel::System {

using namespace Platform;

namespace {

// Only these bits of an access mask are remembered, so later opens and deletes stay in the same
// 32- or 64-bit view.
constexpr REGSAM kViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
// A sub-key name of this length or longer ends DeleteTree's loop.
constexpr DWORD kSubKeyNameChars = 256;

using RegDeleteKeyExFn = LONG (*)(HKEY, std::u16string_view, REGSAM, DWORD);

// advapi32's RegDeleteKeyExW, looked up on the first delete and kept for the image it was
// looked up in (its Windows release decides whether the export exists).
RegDeleteKeyExFn DeleteKeyExExport() {
    // These are shared by all calls and guarded by the mutex; lookedUpFor is the image directory
    // that the cached pointer belongs to.
    static std::mutex mutex;
    static std::filesystem::path lookedUpFor;
    static RegDeleteKeyExFn found = nullptr;
    const MachineImage* image = TryCurrentMachine();
    // Without a current machine image the result is null, and DeleteSubKey falls back to
    // RegDeleteKeyW.
    if (!image) return nullptr;
    std::lock_guard lock(mutex);
    // The first call, which starts from an empty path, or a different image directory forces a
    // fresh lookup; a null result is cached as well.
    if (lookedUpFor != image->Directory()) {
        lookedUpFor = image->Directory();
        found = reinterpret_cast<RegDeleteKeyExFn>(
            GetProcAddress(GetModuleHandleW(u"Advapi32.dll"), "RegDeleteKeyExW"));
    }
    return found;
}

// RegDeleteKeyW: the view of the key it is called on.
LONG RegDeleteKeyW(HKEY key, std::u16string_view name) {
    return RegDeleteKeyExW(key, name, 0, 0);
}

}  // namespace

RegistryKey::~RegistryKey() {
    CloseKey();
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), view_(std::exchange(other.view_, 0)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // Without this guard, CloseKey would close the very handle that is about to be taken over.
    if (this != &other) {
        CloseKey();
        key_ = std::exchange(other.key_, nullptr);
        view_ = std::exchange(other.view_, 0);
    }
    return *this;
}

LONG RegistryKey::Adopt(LONG result, HKEY key, REGSAM access) {
    if (result != ERROR_SUCCESS) return result;
    CloseKey();
    key_ = key;
    // For example, KEY_READ | KEY_WOW64_64KEY keeps only KEY_WOW64_64KEY.
    view_ = access & kViewBits;
    return ERROR_SUCCESS;
}

LONG RegistryKey::OpenKey(HKEY parent, std::u16string_view path, REGSAM access) {
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExW(parent, path, 0, access, &key);
    return Adopt(result, key, access);
}

LONG RegistryKey::CreateKey(HKEY parent, std::u16string_view path, REGSAM access) {
    HKEY key = nullptr;
    const LONG result =
        RegCreateKeyExW(parent, path, REG_OPTION_NON_VOLATILE, access, &key, nullptr);
    return Adopt(result, key, access);
}

LONG RegistryKey::ReadDword(std::u16string_view name, DWORD* value) const {
    if (!value) return ERROR_INVALID_PARAMETER;
    DWORD type = 0, size = 0;
    if (const LONG rc = RegQueryValueExW(key_, name, &type, nullptr, &size); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (type != REG_DWORD || size != sizeof(DWORD)) return ERROR_INVALID_DATA;
    BYTE data[sizeof(DWORD)] = {};
    size = sizeof data;
    // The second read checks the type and size again, because the value may have been rewritten
    // between the two queries.
    if (const LONG rc = RegQueryValueExW(key_, name, &type, data, &size); rc != ERROR_SUCCESS) {
        return rc;
    }
    // After this check the bytes are combined little-endian: 78 56 34 12 gives 0x12345678.
    if (type != REG_DWORD || size != sizeof(DWORD)) return ERROR_INVALID_DATA;
    *value =
        DWORD{data[0]} | (DWORD{data[1]} << 8) | (DWORD{data[2]} << 16) | (DWORD{data[3]} << 24);
    return ERROR_SUCCESS;
}

LONG RegistryKey::ReadString(std::u16string_view name, char16_t* buffer, DWORD* length) const {
    // A null buffer is allowed only with *length 0, which acts as a size query: any value then
    // gives 234, and *length is set to the needed count when the value has data.
    if (!length || (!buffer && *length != 0)) return ERROR_INVALID_PARAMETER;
    auto isText = [](DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; };
    DWORD type = 0, size = 0;
    if (const LONG rc = RegQueryValueExW(key_, name, &type, nullptr, &size); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (!isText(type) || size % 2 != 0) return ERROR_INVALID_DATA;
    // Empty data is returned as a single NUL, so the buffer needs room for one character.
    if (size == 0) {
        if (*length < 1) return ERROR_MORE_DATA;
        buffer[0] = 0;
        *length = 1;
        return ERROR_SUCCESS;
    }
    // Sizes are compared in characters: 10 bytes of data need *length of at least 5; otherwise
    // *length becomes 5.
    if (size / 2 > *length) {
        *length = size / 2;
        return ERROR_MORE_DATA;
    }
    DWORD bytes = *length * 2;
    if (const LONG rc =
            RegQueryValueExW(key_, name, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    // The value may have changed between the two reads.
    if (!isText(type) || bytes % 2 != 0) return ERROR_INVALID_DATA;
    const DWORD chars = bytes / 2;
    if (chars == 0) {
        buffer[0] = 0;
        *length = 1;
        return ERROR_SUCCESS;
    }
    // Data that does not end in NUL is rejected rather than terminated here.
    if (buffer[chars - 1] != 0) return ERROR_INVALID_DATA;
    *length = chars;
    return ERROR_SUCCESS;
}

LONG RegistryKey::ReadString(std::u16string_view name, std::u16string* text, DWORD capacity) const {
    if (!text) return ERROR_INVALID_PARAMETER;
    // The checked read guarantees a NUL inside the data, so find always succeeds; anything after
    // an embedded NUL is dropped.
    std::u16string buffer(capacity, u'\0');
    DWORD length = capacity;
    if (const LONG rc = ReadString(name, buffer.data(), &length); rc != ERROR_SUCCESS) return rc;
    buffer.resize(buffer.find(u'\0'));
    *text = std::move(buffer);
    return ERROR_SUCCESS;
}

LONG RegistryKey::ReadBinary(std::u16string_view name, BYTE* buffer, DWORD* length) const {
    if (!length || (!buffer && *length != 0)) return ERROR_INVALID_PARAMETER;
    DWORD type = 0, size = 0;
    if (const LONG rc = RegQueryValueExW(key_, name, &type, nullptr, &size); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (type != REG_BINARY) return ERROR_INVALID_DATA;
    if (size > *length) {
        *length = size;
        return ERROR_MORE_DATA;
    }
    // length is passed through, so on success it holds the number of bytes actually read.
    if (const LONG rc = RegQueryValueExW(key_, name, &type, buffer, length); rc != ERROR_SUCCESS) {
        return rc;
    }
    return type == REG_BINARY ? static_cast<LONG>(ERROR_SUCCESS)
                              : static_cast<LONG>(ERROR_INVALID_DATA);
}

LONG RegistryKey::ReadRaw(std::u16string_view name, DWORD* type, BYTE* buffer,
                          DWORD* length) const {
    return RegQueryValueExW(key_, name, type, buffer, length);
}

LONG RegistryKey::WriteDword(std::u16string_view name, DWORD value) {
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return RegSetValueExW(key_, name, REG_DWORD, data, sizeof data);
}

LONG RegistryKey::WriteString(std::u16string_view name, const char16_t* text, DWORD type) {
    if (!text) return ERROR_INVALID_DATA;
    const std::u16string_view view(text);
    // The size in bytes includes the terminator: "ab" is written as 6 bytes.
    return RegSetValueExW(key_, name, type, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((view.size() + 1) * 2));
}

LONG RegistryKey::WriteBinary(std::u16string_view name, const BYTE* data, DWORD length) {
    return RegSetValueExW(key_, name, REG_BINARY, data, length);
}

LONG RegistryKey::DeleteValue(std::u16string_view name) {
    return RegDeleteValueW(key_, name);
}

LONG RegistryKey::DeleteSubKey(std::u16string_view name) {
    // When the export exists, the delete uses the view remembered when this key was opened.
    if (const RegDeleteKeyExFn deleteKeyEx = DeleteKeyExExport()) {
        return deleteKeyEx(key_, name, view_, 0);
    }
    return RegDeleteKeyW(key_, name);
}

LONG RegistryKey::DeleteTree(std::u16string_view name) {
    RegistryKey opened;
    // The key is reopened in the same view with write access so that its sub-keys can be listed
    // and removed.
    if (const LONG rc = opened.OpenKey(key_, name, KEY_READ | KEY_WRITE | view_);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    std::u16string child;
    // Index 0 every time: each pass removes the sub-key it found.
    while (RegEnumKeyExW(opened.Handle(), 0, &child) == ERROR_SUCCESS &&
           child.size() < kSubKeyNameChars) {
        // Recursion removes each child's own sub-keys before the child itself; the first failure
        // stops the whole tree.
        if (const LONG rc = opened.DeleteTree(child); rc != ERROR_SUCCESS) return rc;
    }
    // The handle to the key is closed before the key itself is deleted.
    opened.CloseKey();
    return DeleteSubKey(name);
}

LONG RegistryKey::CloseKey() {
    LONG result = ERROR_SUCCESS;
    if (key_) result = RegCloseKey(key_);
    key_ = nullptr;
    view_ = 0;
    return result;
}

}  // namespace Quarvel::System
