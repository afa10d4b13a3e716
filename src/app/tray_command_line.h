// The command line that starts the tray companion from the main program.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel {

// The companion's file beside the main program ("Pellun.exe" on Windows; Linux names are
// lower case).
inline constexpr std::u16string_view kTrayProgramFile = u"pellun";

// The double-quoted path of the tray companion in the program's folder, a space, the main
// program's file name, then tail (for example " 103 102 128 1").
std::u16string TrayCommandLine(std::u16string_view tail);

}  // namespace Quarvel
