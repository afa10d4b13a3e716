/*
 * Implements the page's save_settings and load_settings commands on top of the registry, keyed by
 * name under the settings key in HKEY_CURRENT_USER. Integers go through DWORD values and strings
 * through string values. When loading, the default's type chooses which reader runs. Type errors
 * in the arguments show an error box with the host's title.
 */
#include "app/settings_store.h"

#include "platform/registry_api.h"
#include "ui/dialogs.h"

namespace Quarvel {

namespace {

using UI::Variant;

constexpr int kErrorIcon = 5;
// String resource 102, the title of every box of the host.
constexpr int kTitleStringId = 102;

void ReportTypeError(const char16_t* content) {
    UI::ShowMessage(content, u"错误", kTitleStringId, kErrorIcon, nullptr);
}

void WriteProfileInt(const std::u16string& name, std::int32_t value) {
    // A negative integer is stored by its bit pattern: -1 becomes 0xFFFFFFFF and reads back as -1
    // through the cast in GetProfileInt.
    Platform::RegWriteDword(Platform::HKEY_CURRENT_USER, kSettingsKey, name,
                            static_cast<DWORD>(value));
}

void WriteProfileString(const std::u16string& name, const std::u16string& value) {
    Platform::RegWriteString(Platform::HKEY_CURRENT_USER, kSettingsKey, name, value);
}

// GetProfileInt: the stored REG_DWORD, or the default for a missing value or another type.
std::int32_t GetProfileInt(const std::u16string& name, std::int32_t fallback) {
    DWORD value = 0;
    if (Platform::RegReadDword(Platform::HKEY_CURRENT_USER, kSettingsKey, name, &value) !=
        ERROR_SUCCESS) {
        return fallback;
    }
    return static_cast<std::int32_t>(value);
}

// GetProfileString: the stored text, or the default for a missing value or another type.
std::u16string GetProfileString(const std::u16string& name, const std::u16string& fallback) {
    std::u16string value;
    if (Platform::RegReadString(Platform::HKEY_CURRENT_USER, kSettingsKey, name, &value) !=
        ERROR_SUCCESS) {
        return fallback;
    }
    return value;
}

}  // namespace

Variant SaveSettings(const Variant& name, const Variant& value) {
    if (name.Type() != UI::VT_BSTR) {
        // The messages count the command name as the first parameter, so a1 is reported as the
        // 2nd.
        ReportTypeError(u"save_settings第2个参数应该为String类型！");
        return {};
    }
    if (value.Type() == UI::VT_I4) {
        WriteProfileInt(name.BstrValue(), value.I4Value());
    } else if (value.Type() == UI::VT_BSTR) {
        WriteProfileString(name.BstrValue(), value.BstrValue());
    } else {
        ReportTypeError(u"save_settings第3个参数使用了不支持的类型！");
    }
    // Every path returns VT_EMPTY, so the page learns of a failure only from the box.
    return {};
}

Variant LoadSettings(const Variant& name, const Variant& fallback) {
    if (name.Type() != UI::VT_BSTR) {
        ReportTypeError(u"load_settings第2个参数应该为String类型！");
        return {};
    }
    if (fallback.Type() == UI::VT_I4) {
        return Variant::I4(GetProfileInt(name.BstrValue(), fallback.I4Value()));
    }
    if (fallback.Type() == UI::VT_BSTR) {
        return Variant::Bstr(GetProfileString(name.BstrValue(), fallback.BstrValue()));
    }
    // A default of any other type, including VT_EMPTY when the page passes none, is reported as an
    // error, and the registry is not read.
    ReportTypeError(u"load_settings第3个参数使用了不支持的类型！");
    return {};
}

}  // namespace Quarvel
