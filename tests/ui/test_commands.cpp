/*
 * Runs the test command callback by dispatching on the command name. Each command logs into one
 * process-wide list, calls back into the page through the dialog, or opens a dialog, so tests can
 * observe what ran and in what order. A mutex-guarded State holds the log and the ready flag
 * shared by worker_calls_page and hold_until_worker. Log appends an entry and wakes waiters, and
 * Joined reads the log as one comma-separated string. Commands run on whichever thread the bridge
 * calls them from, so every State access takes the mutex.
 */
#include "test_commands.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/text_convert.h"
#include "ui/dialogs.h"

namespace Quarvel::UI::Test {

namespace {

struct State {
    std::mutex mutex;
    std::vector<std::u16string> log;
    std::condition_variable logged;
    bool workerReady = false;
    std::condition_variable workerReadyChanged;
};

State& Shared() {
    // Allocated once and never deleted, so the state stays valid for any thread still logging
    // while statics are destroyed.
    static auto* state = new State;
    return *state;
}

void Log(std::u16string entry) {
    auto& state = Shared();
    {
        std::lock_guard lock(state.mutex);
        state.log.push_back(std::move(entry));
    }
    // Notifies after the lock is released; this is what wakes wait_logged.
    state.logged.notify_all();
}

std::u16string Joined() {
    auto& state = Shared();
    std::lock_guard lock(state.mutex);
    std::u16string out;
    for (const auto& entry : state.log) {
        if (!out.empty()) out += u',';
        out += entry;
    }
    return out;
}

// Renders a value for the log. I4 41 becomes "41", VT_EMPTY becomes "undefined", and any unlisted
// type becomes "?".
std::u16string Text(const Variant& value) {
    switch (value.Type()) {
        case VT_BSTR:
            return value.BstrValue();
        case VT_I4:
        case VT_INT:
            return Utf8ToUtf16(std::to_string(value.I4Value()));
        case VT_EMPTY:
            return u"undefined";
        default:
            return u"?";
    }
}

std::u16string Hex(HRESULT hr) {
    char buffer[16];
    // The cast to unsigned gives eight uppercase hex digits, so an hr of 0 prints as "00000000",
    // the form the worker log is checked against.
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(hr));
    return Utf8ToUtf16(buffer);
}

}  // namespace

Variant RunTestCommand(IBSDialog* dialog, const Variant* name, const Variant* a1, const Variant* a2,
                       const Variant*, const Variant*) {
    // A numeric name is handled before BstrValue is read. Name 12 gives "command #12".
    if (name->Type() == VT_I4) {
        return Variant::Bstr(u"command #" + Utf8ToUtf16(std::to_string(name->I4Value())));
    }
    const std::u16string& command = name->BstrValue();
    if (command == u"echo") return *a1;
    if (command == u"vt") return Variant::I4(a1->Type());
    if (command == u"log") {
        Log(Text(*a1));
        return {};
    }
    if (command == u"get_log") return Variant::Bstr(Joined());
    if (command == u"wait_logged") {
        auto& state = Shared();
        std::unique_lock lock(state.mutex);
        // Bounded, so that a call that never arrives fails the test instead of hanging it.
        const bool seen = state.logged.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(state.log.begin(), state.log.end(), Text(*a1)) != state.log.end();
        });
        return Variant::Bool(seen);
    }
    if (command == u"step") {
        Log(u"start:" + Text(*a1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Log(u"end:" + Text(*a1));
        return *a1;
    }
    if (command == u"page_call") {
        Variant result;
        const HRESULT hr = dialog->CallScript(a1->BstrValue(), a2, 1, &result);
        Log(u"page_call:" + Hex(hr) + u":" + Text(result));
        return Variant::I4(hr);
    }
    if (command == u"get_var") {
        Variant result;
        const HRESULT hr = dialog->GetScriptVariable(a1->BstrValue(), &result);
        // On failure the command returns the HRESULT itself as I4, in place of the variable's
        // value.
        return Failed(hr) ? Variant::I4(hr) : result;
    }
    if (command == u"worker_calls_page") {
        auto& state = Shared();
        {
            std::lock_guard lock(state.mutex);
            // The flag is set under the mutex before notifying, so hold_until_worker cannot miss
            // it. The page call comes only after that.
            state.workerReady = true;
        }
        state.workerReadyChanged.notify_all();
        const Variant arg = Variant::Bstr(u"from worker");
        Variant result;
        const HRESULT hr = dialog->CallScript(a1->BstrValue(), &arg, 1, &result);
        Log(u"worker:" + Hex(hr));
        return Variant::I4(hr);
    }
    if (command == u"hold_until_worker") {
        auto& state = Shared();
        {
            std::unique_lock lock(state.mutex);
            state.workerReadyChanged.wait(lock, [&] { return state.workerReady; });
            // Resetting the flag makes a later pair of calls wait afresh.
            state.workerReady = false;
        }
        // Lingers so that a worker that did not wait for this thread would log first.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Log(u"hold:end");
        return Variant::Bstr(u"held");
    }
    if (command == u"ask") {
        return Variant::I4(AskYesNo(a1->BstrValue(), u"question", 102, 131, 132, nullptr));
    }
    if (command == u"tell") {
        return Variant::I4(ShowMessage(a1->BstrValue(), u"note", 102, 1, nullptr));
    }
    if (command == u"ui_notify") {
        Log(u"ui_notify:" + Text(*a1));
        return {};
    }
    // Any other name returns VT_EMPTY.
    return {};
}

}  // namespace Quarvel::UI::Test
