// The per-user Run entry that starts a program when the user logs on.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::System {

// The Run entry's value name for a command line: everything up to and including its last "\"
// removed, then up to and including its last "/", then everything from its first "." on.
std::u16string AutoStartValueName(std::u16string_view commandLine);

// Writes (enable) or deletes the REG_SZ value under the Run key of HKEY_CURRENT_USER
// (Software\Microsoft\Windows\CurrentVersion\Run). True when it was written or deleted; false for a
// null command line, a registry failure, or a value to delete that is not there.
bool SetAutoStart(const char16_t* commandLine, bool enable);

}  // namespace Quarvel::System
