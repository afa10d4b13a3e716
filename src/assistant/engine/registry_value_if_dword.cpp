/*
 * Maps a root name to its predefined handle and opens the key for querying and setting. The value
 * is overwritten only after a query shows that it exists with the requested type.
 */
#include "assistant/engine/registry_value_if_dword.h"

#include <array>
#include <cstdint>
#include <utility>

#include "common/text_convert.h"
#include "platform/registry_api.h"

namespace Quarvel::Assistant {

namespace {

using namespace Platform;

HKEY RootByName(std::string_view name) {
    // Names must match exactly, case included; any other name yields null, and the write is
    // refused.
    static const std::pair<std::string_view, std::uintptr_t> roots[] = {
        {"HKEY_LOCAL_MACHINE", 0x80000002},
        {"HKEY_CURRENT_USER", 0x80000001},
        {"HKEY_CLASSES_ROOT", 0x80000000},
        {"HKEY_USERS", 0x80000003},
        {"HKEY_CURRENT_CONFIG", 0x80000005},
        {"HKEY_DYN_DATA", 0x80000006},
        {"HKEY_CURRENT_USER_LOCAL_SETTINGS", 0x80000007},
    };
    for (const auto& [rootName, handle] : roots) {
        if (rootName == name) return reinterpret_cast<HKEY>(handle);
    }
    return nullptr;
}

}  // namespace

bool SetRegistryValueIfDword(std::string_view root, std::string_view path, std::string_view name,
                             DWORD type, const void* data) {
    const HKEY rootKey = RootByName(root);
    if (!rootKey) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootKey, Utf8ToUtf16(path), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The owner closes the opened key on every return below.
    const UniqueHKey owned(key);
    const std::u16string valueName = Utf8ToUtf16(name);
    std::array<BYTE, 1024> buffer{};
    DWORD storedType = 0;
    DWORD length = buffer.size();
    // A missing value, a type mismatch or a stored value over 1024 bytes each fail this test, so
    // nothing is written.
    if (RegQueryValueExW(key, valueName, &storedType, buffer.data(), &length) != ERROR_SUCCESS ||
        storedType != type) {
        return false;
    }
    // A DWORD is written as its four bytes even when the stored value was malformed and longer:
    // the caller's data is one DWORD.
    if (type == REG_DWORD) length = sizeof(DWORD);
    // For other types, length is the stored size, so data must hold at least that many bytes. For
    // example, a 12-byte REG_BINARY value takes 12 bytes from data.
    return RegSetValueExW(key, valueName, type, static_cast<const BYTE*>(data), length) ==
           ERROR_SUCCESS;
}

}  // namespace Quarvel::Assistant
