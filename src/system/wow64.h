// The process's view of a 64-bit Windows: whether it runs under WOW64, and the switch for its
// file-system redirection (System32 → SysWOW64), with exports looked up by name so that they
// also run where the functions do not exist.
#pragma once

#include <string_view>

#include "common/win32_types.h"
#include "system/module_exports.h"

namespace Quarvel::System {

// The export's address, or null. The module is taken with GetModuleHandleW and, when it is not
// loaded, LoadLibraryW (never freed).
FARPROC LoadProc(std::u16string_view module, std::string_view name);

// True when kernel32 exports IsWow64Process and it reports this process as a WOW64 process.
bool IsWow64();

// Under WOW64, where kernel32 exports them: the result of Wow64DisableWow64FsRedirection
// (its old value kept in one process-wide variable, overwritten by every disable) and of
// Wow64RevertWow64FsRedirection with that value. Otherwise 0. Callers pair them on one thread
// and do not nest them.
BOOL DisableWow64Redirection();
BOOL RevertWow64Redirection();

}  // namespace Quarvel::System
