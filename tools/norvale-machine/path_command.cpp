// norvale-machine path: the Linux file behind a Windows path.
#include <iostream>

#include "commands.h"
#include "common/text_convert.h"
#include "platform/path_mapping.h"

namespace Quarvel::MachineTool {

int RunPath(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << "usage: norvale-machine path WINPATH\n"
                     "Prints the Linux path of a Windows path (C: is the image's drive_c, Z: the "
                     "root).\n";
        return 0;
    }
    // Exactly one Windows path is accepted. Paths that do not resolve, such as other drive
    // letters, are refused.
    if (args.size() != 1) return Fail("path: expects one Windows path (see path --help)");
    Platform::ResolvedPath resolved;
    if (Platform::ResolveWindowsPath(Utf8ToUtf16(args[0]), &resolved) != ERROR_SUCCESS) {
        return Fail("not a path on drive C: or Z:: " + args[0]);
    }
    // Only the Linux path is printed, with nothing else on the line.
    std::cout << resolved.linuxPath << "\n";
    return 0;
}

}  // namespace Quarvel::MachineTool
