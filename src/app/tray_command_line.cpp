/*
 * Builds the tray companion's command line from the running module's path: the companion is quoted
 * from the same folder, followed by the main program's bare file name and the tail.
 */
#include "app/tray_command_line.h"

#include "platform/environment.h"

namespace Quarvel {

std::u16string TrayCommandLine(std::u16string_view tail) {
    std::u16string path;
    Platform::GetModuleFileNameW(&path);
    const std::size_t slash = path.find_last_of(u'\\');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::u16string folder = path.substr(0, nameStart);
    const std::u16string program = path.substr(nameStart);
    return u"\"" + folder + std::u16string(kTrayProgramFile) + u"\" " + program +
           std::u16string(tail);
}

}  // namespace Quarvel
