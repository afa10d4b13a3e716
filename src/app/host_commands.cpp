/*
 * Turns a page call into a command number and runs that number's handler, returning a Variant to
 * the page. Each handler checks the Variant types of its arguments and returns VT_EMPTY when they
 * don't match. The work itself goes to the configuration, settings, check, uninstall and system
 * modules. get_config (when both loads fail) and shut_down end the application through
 * ExitApplication.
 */
#include "app/host_commands.h"

#include <chrono>
#include <thread>

#include "app/application_state.h"
#include "app/config_retrieval.h"
#include "app/connection_check.h"
#include "app/settings_store.h"
#include "app/tray_command_line.h"
#include "assistant/configuration_access.h"
#include "assistant/engine/evaluate_check.h"
#include "assistant/engine/uninstall_item.h"
#include "common/text_convert.h"
#include "system/autostart.h"
#include "system/ie_version.h"
#include "system/os_version.h"
#include "system/process_launch.h"
#include "ui/cbs_dialog.h"
#include "ui/dialogs.h"

namespace Quarvel {

namespace {

using UI::Variant;

enum Command : std::int32_t {
    kGetConfig = 1,
    kCheckUpdate = 2,
    kSaveSettings = 3,
    kLoadSettings = 4,
    kGetVersion = 5,
    kMessageBox = 6,
    kOpenIe = 7,
    kGetData = 8,
    kIsKeyConnect = 9,
    kDoCheck = 10,
    kDoAutoStart = 11,
    kDoFix = 12,
    kDoInstall = 13,
    kDoUninstall = 14,
    kGetPageNumber = 16,
    kGetKeyInfo = 17,
    kChangePin = 18,
    kSleep = 19,
    kShutDown = 20,
    kMinimize = 21,
    kDebugPrint = 22,
};

constexpr int kTitleStringId = 102;

// The 32-bit value of an argument whatever its type, as reading the VARIANT's long does.
std::int32_t ReadLong(const Variant& value) {
    switch (value.Type()) {
        case UI::VT_I4:
        case UI::VT_INT:
            return value.I4Value();
        case UI::VT_UI4:
            return static_cast<std::int32_t>(value.UI4Value());
        case UI::VT_BOOL:
            return value.BoolValue();
        case UI::VT_R8:
            // A double goes through 64 bits first: 4294967295.0 becomes 4294967295 and then wraps
            // to -1, and 500.7 becomes 500.
            return static_cast<std::int32_t>(static_cast<std::int64_t>(value.R8Value()));
        default:
            return 0;
    }
}

Variant MessageBoxCommand(const Variant& text, const Variant& kind) {
    if (text.Type() != UI::VT_BSTR) return {};
    UI::ShowMessage(text.BstrValue(), nullptr, kTitleStringId,
                    kind.Type() == UI::VT_I4 ? kind.I4Value() : 0, nullptr);
    return {};
}

Variant GetDataCommand(const Variant& name) {
    if (name.Type() != UI::VT_BSTR) return {};
    return Variant::Bstr(Utf8ToUtf16(Assistant::GetConfigData(Utf16ToUtf8(name.BstrValue()))));
}

constexpr int IDYES = 6;

Variant ShutDownCommand(UI::IBSDialog* dialog) {
    // Any answer but yes starts the tray companion, and the program ends either way.
    if (UI::AskYesNo(133, nullptr, 130, 131, 132, dialog ? dialog->GetHwnd() : nullptr) != IDYES) {
        // Going to the tray: the companion takes over.
        System::LaunchProcess(TrayCommandLine(u" 103 102 128 1"), false, false, false);
    }
    ExitApplication();
    return {};
}

Variant GetVersionCommand(const Variant& which) {
    if (which.Type() != UI::VT_BSTR) return {};
    // The names are compared exactly, so "IEVersion" gives VT_EMPTY.
    if (which.BstrValue() == u"ieversion") return Variant::Bstr(System::GetIeVersion());
    if (which.BstrValue() == u"sysversion") return Variant::Bstr(System::GetOsVersionString());
    return {};
}

// do_check, do_fix and do_install: a check name gives a truth value, an item index the item's
// state (left out, VT_EMPTY, when there is no item with that index).
Variant EvaluateCheckCommand(const Variant& what, Assistant::CheckMode mode) {
    if (what.Type() == UI::VT_BSTR) {
        // A fresh context per call is enough, because the state it reads and writes is the shared
        // application state.
        ProgramNetworkContext context;
        return Variant::Bool(Assistant::EvaluateCheck(what.BstrValue(), mode, context));
    }
    if (what.Type() != UI::VT_I4) return {};
    std::int32_t state = 0;
    if (!Assistant::EvaluateCheck(what.I4Value(), mode, &state)) return {};
    return Variant::I4(state);
}

Variant AutoStartCommand(const Variant& enable) {
    if (enable.Type() != UI::VT_I4) return {};
    const std::u16string commandLine = TrayCommandLine(u" 103 102 128 0");
    System::SetAutoStart(commandLine.c_str(), enable.I4Value() == 1);
    // The result comes from the argument alone; any value other than 1 turns autostart off and
    // returns false.
    return Variant::Bool(enable.I4Value() == 1);
}

}  // namespace

const std::map<std::u16string, std::int32_t>& CommandTable() {
    static const std::map<std::u16string, std::int32_t> table = {
        {u"get_config", kGetConfig},
        {u"check_update", kCheckUpdate},
        {u"save_settings", kSaveSettings},
        {u"load_settings", kLoadSettings},
        {u"get_version", kGetVersion},
        {u"messagebox", kMessageBox},
        {u"open_ie", kOpenIe},
        {u"get_data", kGetData},
        {u"is_key_connect", kIsKeyConnect},
        {u"do_check", kDoCheck},
        {u"do_AutoStart", kDoAutoStart},
        {u"do_fix", kDoFix},
        {u"do_install", kDoInstall},
        {u"do_uninstall", kDoUninstall},
        {u"get_pageNumber", kGetPageNumber},
        {u"getKeyInfo", kGetKeyInfo},
        {u"changepin", kChangePin},
        {u"sleep", kSleep},
        {u"shut_down", kShutDown},
        {u"minimize", kMinimize},
        {u"debug_print", kDebugPrint},
    };
    return table;
}

Variant HandleHostCommand(UI::IBSDialog* dialog, const Variant* name, const Variant* a1,
                          const Variant* a2, const Variant*, const Variant*) {
    std::int32_t number = -1;
    // An integer name skips the table, so a number with no case below, such as 2 or 15, ends in
    // the default.
    if (name->Type() == UI::VT_I4) {
        number = name->I4Value();
    } else if (name->Type() == UI::VT_BSTR) {
        const auto it = CommandTable().find(name->BstrValue());
        if (it != CommandTable().end()) number = it->second;
    }
    switch (number) {
        case kGetConfig:
            return RetrieveConfiguration(dialog);
        case kSaveSettings:
            // These handlers dereference a1 and a2, so the caller must pass both pointers, even
            // for commands that read neither.
            return SaveSettings(*a1, *a2);
        case kLoadSettings:
            return LoadSettings(*a1, *a2);
        case kMessageBox:
            return MessageBoxCommand(*a1, *a2);
        case kGetData:
            return GetDataCommand(*a1);
        case kGetVersion:
            return GetVersionCommand(*a1);
        case kOpenIe:
            if (a1->Type() == UI::VT_BSTR) System::OpenIeWithUrl(a1->BstrValue());
            return {};
        case kDoCheck:
            return EvaluateCheckCommand(*a1, Assistant::CheckMode::Check);
        case kDoFix:
        // do_install shares Fix mode with do_fix and gives the same results.
        case kDoInstall:
            return EvaluateCheckCommand(*a1, Assistant::CheckMode::Fix);
        case kDoUninstall:
            if (a1->Type() != UI::VT_I4) return {};
            return Variant::Bool(Assistant::UninstallItem(a1->I4Value()));
        case kDoAutoStart:
            return AutoStartCommand(*a1);
        case kGetPageNumber:
            return Variant::I4(App().pageNumber);
        case kSleep:
            // ReadLong accepts any numeric type, so 500, 500u and 500.7 all block the calling
            // thread for 500 ms before the page's call returns.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(static_cast<std::uint32_t>(ReadLong(*a1))));
            return {};
        case kShutDown:
            return ShutDownCommand(dialog);
        case kMinimize:
            // Only a CBSDialog can be minimized; a null dialog or another dialog kind does
            // nothing.
            if (auto* window = dynamic_cast<UI::CBSDialog*>(dialog))
                window->ShowWindow(UI::SW_MINIMIZE);
            return {};
        default:
            return {};
    }
}

}  // namespace Quarvel
