// The program's message loop on GLib's main loop (the default main context), run by the
// window's thread, and the means to reach that thread from others.
#pragma once

#include <functional>

#include "common/win32_types.h"
#include "ui/com_types.h"

namespace Quarvel::UI {

// GetCurrentThreadId: the kernel's id of the calling thread.
DWORD GetCurrentThreadId();

// The running flag: process-wide, initially true, read by RunMessageLoop. Clearing it ends
// the loop after the event being handled.
bool RunningFlag();
void SetRunningFlag(bool running);

// PostQuitMessage: ends the current or next RunMessageLoop; callable from any thread.
void PostQuitMessage(int exitCode);
// The exit code carried by the last quit that ended a loop.
int QuitExitCode();

// RunMessageLoop: handles the events of the main context while the running flag is true,
// until a quit arrives. Returns 1.
int RunMessageLoop();

// Handles events of the main context, waiting for them, until `done` is true: a nested
// iteration, so that the page can still call the host meanwhile.
void PumpMessagesUntil(const std::function<bool()>& done);

// Makes the calling thread the one that iterates the main context (the window's thread).
// RunMessageLoop and PumpMessagesUntil do this too.
void AdoptMainContext();

// Runs `work` on the thread of the main context and waits for its result; on that thread
// itself it runs at once. The work runs when that thread next handles events.
LRESULT SendToMainContext(const std::function<LRESULT()>& work);
// Queues `work` for the main context without waiting.
void PostToMainContext(std::function<void()> work);

}  // namespace Quarvel::UI
