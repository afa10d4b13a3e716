// The "do_uninstall" command: runs the uninstaller of an item named by its "uninstall_file"
// paths or its "uninstall_reg" keys, and waits for it.
#pragma once

#include <cstdint>

namespace Quarvel::Assistant {

// "uninstall_file" (paths separated by "|", environment variables expanded): the first that
// exists, else the last. Otherwise "uninstall_reg" (names separated by "|"): the first key
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name> with an "UninstallString";
// a value that is one quoted path loses its quotes, any other is a command line and keeps them.
// An existing file is started as the program itself, anything else as a command line with its
// arguments. True once the uninstaller ran (whatever its exit code); false when there is no
// such item, nothing names an uninstaller, or it could not be started.
bool UninstallItem(std::int32_t index);

}  // namespace Quarvel::Assistant
