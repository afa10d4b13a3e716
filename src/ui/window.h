// Windows of this process as message receivers: a window lives on the thread that iterates
// the main context, and other threads reach it with SendMessageW, which waits for the result.
#pragma once

#include <atomic>
#include <string_view>

#include "common/win32_types.h"
#include "ui/com_types.h"

namespace Quarvel::UI {

class Window {
  public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    // Null until the window is created and after it is destroyed.
    HWND Handle() const { return handle_.load(); }

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  protected:
    // Gives the window a handle on the calling thread, which becomes the window's thread.
    void CreateHandle();
    // Takes the handle away: messages sent afterwards fail.
    void DestroyHandle();

  private:
    // Read from any thread: workers address their sends with it.
    std::atomic<HWND> handle_{nullptr};
};

// Calls the window's procedure on its thread and returns its result. A handle that names no
// window gives 0 with ERROR_INVALID_WINDOW_HANDLE as the last error.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the window's thread. FALSE with ERROR_INVALID_WINDOW_HANDLE when
// the handle names no window.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The message number for `name` (0xC000 to 0xFFFF), the same for every caller; names compare
// without regard to case. 0 for an empty name.
UINT RegisterWindowMessageW(std::u16string_view name);

}  // namespace Quarvel::UI
