/*
 * Keeps a process-wide table that maps window handles to windows and to the threads that created
 * them. A send from the window's own thread calls WindowProc directly. A send from any other
 * thread goes through the main context and waits for the result, while a post is queued there.
 * Each delivery looks the handle up again when it runs, so a window destroyed in the meantime
 * receives nothing.
 */
#include "ui/window.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "ui/message_loop.h"

namespace Quarvel::UI {

namespace {

struct WindowEntry {
    Window* window;
    DWORD thread;
};

// The handle table stands for the window manager's; it is reached from any thread.
struct WindowTable {
    std::mutex mutex;
    std::map<HWND, WindowEntry> windows;
    // Handles advance by 4 from 0x10000: the first window gets 0x10000, the second 0x10004.
    std::uintptr_t nextHandle = 0x10000;
    std::map<std::u16string, UINT> registeredMessages;
    UINT nextMessage = 0xC000;
};

WindowTable& Table() {
    static auto* table = new WindowTable;
    return *table;
}

bool Find(HWND handle, WindowEntry& entry) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.windows.find(handle);
    if (it == table.windows.end()) return false;
    // The entry is copied out so that the caller can use it after the lock is released.
    entry = it->second;
    return true;
}

}  // namespace

Window::~Window() {
    DestroyHandle();
}

void Window::CreateHandle() {
    if (handle_.load() != nullptr) return;
    AdoptMainContext();
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    // Handles are never reused, so a stale handle cannot reach a newer window.
    const auto handle = reinterpret_cast<HWND>(table.nextHandle);
    table.nextHandle += 4;
    table.windows[handle] = {this, GetCurrentThreadId()};
    handle_.store(handle);
}

void Window::DestroyHandle() {
    // The exchange hands the handle to only one caller, so a second call finds null and returns
    // before touching the table.
    const HWND handle = handle_.exchange(nullptr);
    if (handle == nullptr) return;
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    table.windows.erase(handle);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowEntry entry{};
    if (!Find(window, entry)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // On the window's own thread the procedure runs at once, without being queued.
    if (entry.thread == GetCurrentThreadId()) {
        return entry.window->WindowProc(message, wParam, lParam);
    }
    bool delivered = false;
    const LRESULT result = SendToMainContext([&]() -> LRESULT {
        // The window may have been destroyed while the message waited.
        WindowEntry current{};
        if (!Find(window, current)) return 0;
        delivered = true;
        return current.window->WindowProc(message, wParam, lParam);
    });
    // The flag tells apart a window that was gone before delivery and a procedure that itself
    // returned 0.
    if (!delivered) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowEntry entry{};
    if (!Find(window, entry)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // TRUE is already returned; if the window is gone when this runs, the message is dropped
    // without notice.
    PostToMainContext([window, message, wParam, lParam] {
        WindowEntry current{};
        if (Find(window, current)) current.window->WindowProc(message, wParam, lParam);
    });
    return TRUE;
}

UINT RegisterWindowMessageW(std::u16string_view name) {
    if (name.empty()) return 0;
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    // Names are lower-cased for the key, so "MyMsg" and "mymsg" share one number; the first name
    // registered gets 0xC000.
    const auto [it, added] = table.registeredMessages.try_emplace(AsciiLower(name), 0);
    if (added) it->second = table.nextMessage++;
    return it->second;
}

}  // namespace Quarvel::UI
