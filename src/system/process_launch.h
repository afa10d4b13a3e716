// Starting programs: installers and uninstallers with the program's own rights, documents and
// programs through the shell, and Internet Explorer for bank pages with the rights of the
// desktop user. Windows' show flag has no counterpart here: hide changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::System {

// A command line of at most 519 characters (longer ones give -1). With wait: the child's exit
// code; without: 0 while the child still runs, else its exit code; -1 when it could not be
// started. The un-elevated request is dropped before Windows Vista. The browser
// (iexplore.exe) always starts un-elevated: when this program runs as root, as the desktop user;
// without a desktop user it is not started (-1).
std::int32_t LaunchProcess(std::u16string_view commandLine, bool hide, bool wait, bool unelevated);

// ShellExecuteExW of a program (its path may be enclosed in double quotes) with parameters
// (null for none): the exit code when waited for, else -1, also when the start failed. The
// browser starts un-elevated as in LaunchProcess.
std::int32_t ShellRun(std::u16string_view file, const char16_t* parameters, bool hide, bool wait);

// Opens Internet Explorer (GetIePath) with the argument, un-elevated and without waiting:
// S_OK, E_FAIL, or 0x80070002 when no Internet Explorer was found.
HRESULT OpenInIe(std::u16string_view argument);

// The "open_ie" command: iexplore.exe of the 32-bit program folder started by ShellRun with the
// URL, shown, without waiting, un-elevated. Nothing happens when the folder cannot be found.
void OpenIeWithUrl(std::u16string_view url);

}  // namespace Quarvel::System
