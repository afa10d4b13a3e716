// The modules of the machine that the probes look exports up in ("kernel32", "advapi32",
// "wininet", and "Schannel.dll" where the image has that file), with
// the exports that the image's Windows release has: GetModuleHandleW, LoadLibraryW and
// GetProcAddress. An export is a function of this system with the Win32 signature; the caller
// casts the address to that signature, as on Windows.
#pragma once

#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::System {

struct ModuleTag;
using HMODULE = const ModuleTag*;
using FARPROC = void (*)();

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// "kernel32", "advapi32" and "wininet" (any case, ".dll" optional) are loaded in every process;
// any other name gives null with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(std::u16string_view name);
// The same modules, and "Schannel.dll" while %SystemRoot%\System32\Schannel.dll exists (seen
// through the WOW64 redirection); the machine loads no other DLLs.
HMODULE LoadLibraryW(std::u16string_view name);
// Modules stay loaded for the whole process; TRUE for a module handed out above.
BOOL FreeLibrary(HMODULE module);
// Null with ERROR_PROC_NOT_FOUND when the release does not export the name: kernel32's
// IsWow64Process and GetNativeSystemInfo (every release), Wow64DisableWow64FsRedirection and
// Wow64RevertWow64FsRedirection (not on 32-bit XP), GetProductInfo (Vista and later);
// advapi32's RegDeleteKeyExW (not on 32-bit XP); wininet's IncrementUrlCacheHeaderData;
// Schannel's SslEmptyCacheW.
FARPROC GetProcAddress(HMODULE module, std::string_view name);

}  // namespace Quarvel::System
