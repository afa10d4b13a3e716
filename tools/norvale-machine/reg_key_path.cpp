/*
 * Turns reg.exe-style key names into KeyPath values and deletes whole key trees. ParseKeyPath
 * resolves the root through ParseRootKey and always stores the long root name, so Display shows
 * "HKEY_..." whichever spelling was typed. Child extends a path for recursive walks, and
 * DeleteKeyTree removes a key's contents before the key itself.
 */
#include "reg_key_path.h"

#include "common/text_convert.h"

namespace Quarvel::MachineTool {

namespace {

// Any handle other than the first four maps to HKEY_CURRENT_CONFIG. The only caller passes roots
// that ParseRootKey accepted.
std::string LongRootName(Platform::HKEY root) {
    if (root == Platform::HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (root == Platform::HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (root == Platform::HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (root == Platform::HKEY_USERS) return "HKEY_USERS";
    return "HKEY_CURRENT_CONFIG";
}

}  // namespace

KeyPath KeyPath::Child(std::string_view name) const {
    KeyPath child = *this;
    // A root-only path gets no leading backslash: Child("Software") then Child("X") gives
    // "Software\X".
    child.subKey = subKey.empty() ? std::string(name) : subKey + "\\" + std::string(name);
    return child;
}

std::optional<KeyPath> ParseKeyPath(std::string_view text) {
    while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
    const auto slash = text.find('\\');
    const std::string_view rootText = text.substr(0, slash);
    Platform::HKEY root = Platform::ParseRootKey(Utf8ToUtf16(rootText));
    if (!root) return std::nullopt;
    KeyPath path;
    path.root = root;
    path.rootName = LongRootName(root);
    // "HKCU\Software\X" gives root HKCU and subKey "Software\X"; text without a backslash is all
    // root.
    if (slash != std::string_view::npos) path.subKey = std::string(text.substr(slash + 1));
    return path;
}

LONG DeleteKeyTree(const KeyPath& path, Platform::REGSAM view) {
    using namespace Platform;
    UniqueHKey key;
    const std::u16string sub = Utf8ToUtf16(path.subKey);
    if (const LONG rc = RegOpenKeyExW(path.root, sub, 0, KEY_ALL_ACCESS | view, key.Put());
        rc != ERROR_SUCCESS) {
        return rc;
    }
    // An empty sub-key name makes RegDeleteTreeW empty the opened key itself. The key is then
    // closed and deleted in the same view, so a 32-bit-view key is not looked up in the 64-bit
    // view.
    if (const LONG rc = RegDeleteTreeW(key.Get(), u""); rc != ERROR_SUCCESS) return rc;
    key.Reset();
    return RegDeleteKeyExW(path.root, sub, view, 0);
}

}  // namespace Quarvel::MachineTool
