/*
 * Judges and repairs the "clsid" kind from the registry alone. Check follows the class's
 * InprocServer32 default value to the control's file, hands the file to the shared version and
 * digest test, then reads the browser's disabled flag. Fix reuses Check and can only clear that
 * flag.
 */
#include "assistant/engine/check_fix_com.h"

#include "assistant/engine/file_version_hash.h"
#include "assistant/engine/wow64_view_guard.h"
#include "common/text_convert.h"
#include "system/registry_key.h"

namespace Quarvel::Assistant {

namespace {

using namespace Platform;

constexpr DWORD kPathChars = 260;

std::u16string ExtSettingsKey(const std::u16string& clsid) {
    return u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\" + clsid;
}

}  // namespace

CheckStatus CheckFixCOM::Check(Model::ConfigEntry& entry) {
    const std::u16string clsid = Utf8ToUtf16(entry.text);
    const Wow64ViewGuard guard(entry);
    // Both keys are opened with the view flags the entry's guard supplies, read-only.
    const REGSAM access = KEY_READ | guard.ViewFlags();
    System::RegistryKey key;
    if (key.OpenKey(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32", access) !=
        ERROR_SUCCESS) {
        return CheckStatus::Failed;
    }
    std::u16string path;
    // The default value is read with a limit of 260 characters; a registration without a readable
    // path fails.
    if (key.ReadString(u"", &path, kPathChars) != ERROR_SUCCESS) return CheckStatus::Failed;
    if (const CheckStatus file = CheckFileVersionHash(entry, path); file != CheckStatus::Ok) {
        return file;
    }
    key.CloseKey();
    DWORD flags = 0;
    // A missing settings key, a missing value or any flag other than 1 means the control is
    // enabled.
    if (key.OpenKey(HKEY_CURRENT_USER, ExtSettingsKey(clsid), access) != ERROR_SUCCESS ||
        key.ReadDword(u"Flags", &flags) != ERROR_SUCCESS || flags != 1) {
        return CheckStatus::Ok;
    }
    return CheckStatus::Disabled;
}

CheckStatus CheckFixCOM::Fix(Model::ConfigEntry& entry) {
    const CheckStatus status = Check(entry);
    if (status == CheckStatus::Disabled) {
        // RegDeleteKeyW; a key that cannot be deleted leaves the check to say so.
        RegDeleteKeyExW(HKEY_CURRENT_USER, ExtSettingsKey(Utf8ToUtf16(entry.text)), 0, 0);
        return CheckStatus::Ok;
    }
    // A control that is unregistered or missing cannot be installed here, so Failed becomes
    // NotSupported; Outdated and Ok pass through unchanged.
    return status == CheckStatus::Failed ? CheckStatus::NotSupported : status;
}

}  // namespace Quarvel::Assistant
