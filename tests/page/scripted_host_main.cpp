// A test build of the host for the page's browser tests: the real program's page and command
// table on the loopback transport, except that the answers a test needs are taken from a JSON
// table the test writes (re-read for every command, so a test may change it mid-run):
//   {"checks": {"registry": false, ...},   do_check NAME
//    "fixes": {"sslcache": true, ...},     do_fix NAME
//    "items": [{"name": ..., "type": ..., "keyid": ..., "flag": ..., "status": 3,
//               "installed": 0}, ...],    get_config (setItemInfo), do_check/do_install INDEX
//    "versions": {"ieversion": "11.0.9600", "sysversion": "..."},
//    "data": {"bank_url": "https://..."},  get_data
//    "keyPresent": true}                   is_key_connect
// open_ie is only logged.
// Everything else goes to the real command table. Every command is appended to the log file as
// one JSON line {"name": ..., "args": [...]} (tagged values). The command "call_page" (a1 a page
// function, a2 a JSON list of tagged arguments) calls that page function the way the host does.
// Options: --machine DIR, --table FILE, --log FILE, --answer yes|no, --headless (ignored: the
// launch address is always printed).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/application_state.h"
#include "app/host_commands.h"
#include "app/ostrel_app.h"
#include "common/text_convert.h"
#include "platform/machine_image.h"
#include "ui/cbs_dialog.h"
#include "ui/loopback_transport.h"
#include "ui/message_loop.h"
#include "ui/terminal_dialogs.h"
#include "ui/variant_json.h"

using namespace Quarvel;
using UI::Json;
using UI::Variant;

namespace {

std::string g_tablePath;
std::string g_logPath;
std::mutex g_mutex;
// Item indexes that do_install ran for: do_check answers their "installed" status from then on.
std::set<std::int32_t> g_installed;

Json ReadTable() {
    std::ifstream file(g_tablePath);
    Json table = Json::parse(file, nullptr, false);
    return table.is_object() ? table : Json::object();
}

void Log(const Variant& name, std::initializer_list<const Variant*> args) {
    Json line = {{"name", UI::VariantToJson(name)}, {"args", Json::array()}};
    for (const Variant* arg : args) line["args"].push_back(UI::VariantToJson(*arg));
    std::lock_guard lock(g_mutex);
    std::ofstream(g_logPath, std::ios::app) << line.dump() << '\n';
}

// Calls page function `function` with `args` in the page's parameter order.
HRESULT CallPage(UI::IBSDialog* dialog, const std::u16string& function, std::vector<Variant> args) {
    std::vector<Variant> invocationOrder(args.rbegin(), args.rend());
    return dialog->CallScript(function, invocationOrder.data(),
                              static_cast<UINT>(invocationOrder.size()), nullptr);
}

// get_config from the table: setItemInfo four times per item, as the real retrieval does, but
// at once, without a download: the page must already be there to take them.
void FillItems(UI::IBSDialog* dialog, const Json& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (const char* field : {"name", "type", "keyid", "flag"}) {
            CallPage(
                dialog, u"setItemInfo",
                {Variant::UI4(static_cast<std::uint32_t>(i)), Variant::Bstr(Utf8ToUtf16(field)),
                 Variant::Bstr(Utf8ToUtf16(items[i].value(field, "")))});
        }
    }
}

Variant CallPageCommand(UI::IBSDialog* dialog, const Variant& function, const Variant& list) {
    if (function.Type() != UI::VT_BSTR || list.Type() != UI::VT_BSTR) return {};
    const Json parsed = Json::parse(Utf16ToUtf8(list.BstrValue()), nullptr, false);
    std::vector<Variant> args;
    for (const Json& item : parsed.is_array() ? parsed : Json::array()) {
        Variant value;
        std::string error;
        if (!UI::VariantFromJson(item, nullptr, value, error)) return {};
        args.push_back(value);
    }
    CallPage(dialog, function.BstrValue(), std::move(args));
    return {};
}

// The table's answer to a command, when it has one.
bool Scripted(UI::IBSDialog* dialog, const std::string& name, const Variant& a1, const Variant& a2,
              Variant& result) {
    const Json table = ReadTable();
    const Json items = table.value("items", Json());
    const bool byName = a1.Type() == UI::VT_BSTR;
    const bool byIndex = a1.Type() == UI::VT_I4 && items.is_array() && a1.I4Value() >= 0 &&
                         static_cast<std::size_t>(a1.I4Value()) < items.size();
    const std::string key = byName ? Utf16ToUtf8(a1.BstrValue()) : std::string();
    if (name == "call_page") {
        result = CallPageCommand(dialog, a1, a2);
        return true;
    }
    if (name == "get_config" && items.is_array()) {
        FillItems(dialog, items);
        return true;
    }
    if ((name == "do_check" || name == "do_fix") && byName) {
        const Json answers = table.value(name == "do_check" ? "checks" : "fixes", Json());
        if (!answers.is_object() || !answers.contains(key)) return false;
        result = Variant::Bool(answers[key].get<bool>());
        return true;
    }
    if ((name == "do_check" || name == "do_install") && byIndex) {
        const std::int32_t index = a1.I4Value();
        const Json& item = items[static_cast<std::size_t>(index)];
        std::lock_guard lock(g_mutex);
        if (name == "do_install") g_installed.insert(index);
        const bool installed = g_installed.count(index) != 0 && item.contains("installed");
        result = Variant::I4(item.value(installed ? "installed" : "status", 3));
        return true;
    }
    if (name == "get_version" && byName && table.contains("versions") &&
        table["versions"].contains(key)) {
        result = Variant::Bstr(Utf8ToUtf16(table["versions"][key].get<std::string>()));
        return true;
    }
    if (name == "get_data" && byName && table.contains("data") && table["data"].contains(key)) {
        result = Variant::Bstr(Utf8ToUtf16(table["data"][key].get<std::string>()));
        return true;
    }
    // The browser is not started from a test: the log shows what would have been opened.
    if (name == "open_ie") return true;
    if (name == "is_key_connect" && table.contains("keyPresent")) {
        result = Variant::Bool(table["keyPresent"].get<bool>());
        return true;
    }
    return false;
}

Variant ScriptedCommand(UI::IBSDialog* dialog, const Variant* name, const Variant* a1,
                        const Variant* a2, const Variant* a3, const Variant* a4) {
    Log(*name, {a1, a2, a3, a4});
    if (name->Type() == UI::VT_BSTR) {
        Variant result;
        if (Scripted(dialog, Utf16ToUtf8(name->BstrValue()), *a1, *a2, result)) return result;
    }
    return HandleHostCommand(dialog, name, a1, a2, a3, a4);
}

}  // namespace

int main(int argc, char** argv) {
    UI::TerminalAnswer answer = UI::TerminalAnswer::No;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (flag == "--machine") {
            Platform::SetMachineDirectory(value);
            ++i;
        } else if (flag == "--table") {
            g_tablePath = value;
            ++i;
        } else if (flag == "--log") {
            g_logPath = value;
            ++i;
        } else if (flag == "--answer") {
            answer =
                std::strcmp(value, "yes") == 0 ? UI::TerminalAnswer::Yes : UI::TerminalAnswer::No;
            ++i;
        }
    }
    if (g_tablePath.empty() || g_logPath.empty()) {
        std::fprintf(stderr, "usage: %s --machine DIR --table FILE --log FILE\n", argv[0]);
        return 2;
    }
    UI::SetDialogs(std::make_shared<UI::TerminalDialogs>(answer));

    UI::BSDialogInfo info;
    info.captionStyle = false;
    info.htmlResourceId = 129;
    info.commandCallback = ScriptedCommand;
    auto* dialog = static_cast<UI::CBSDialog*>(UI::CreateBSDialog(&info));
    App().openDialogWindow = dialog;
    UI::LoopbackTransport transport(ProgramResources());
    transport.Attach(dialog);
    std::printf("%s\n", transport.LaunchUrl().c_str());
    std::fflush(stdout);
    UI::RunMessageLoop();
    App().openDialogWindow = nullptr;
    UI::DestroyBSDialog(dialog);
    return 0;
}
