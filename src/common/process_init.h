// The start-up routine shared by the main program and the tray companion.
#pragma once

#include <string_view>

#include "common/synchronization_object.h"
#include "common/win32_types.h"

namespace Quarvel {

// The single-instance mutex of the main program.
inline constexpr std::u16string_view kAssistantMutexName = u"50A24710-25E2-4BC8-A375-8B5D8E9798E8";

// Sets "AppPath" to the program's folder, takes the single-instance mutex (a running
// instance gives HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)), fills the crypto tables.
HRESULT InitProcess(std::u16string_view mutexName);
// Releases the crypto tables and the single-instance mutex.
void UninitProcess();
// The process-wide single-instance guard that InitProcess takes.
Mutex& InstanceMutex();

}  // namespace Quarvel
