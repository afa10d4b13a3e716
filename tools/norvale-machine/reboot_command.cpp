// norvale-machine reboot: what Windows does to files at its next start.
#include <iostream>

#include "commands.h"
#include "common/text_convert.h"
#include "platform/file_api.h"

namespace Quarvel::MachineTool {

int RunReboot(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << "usage: norvale-machine reboot\n"
                     "Applies the pending file renames and deletes "
                     "(PendingFileRenameOperations) and prints each.\n";
        return 0;
    }
    if (!args.empty()) return Fail("reboot: takes no arguments");
    std::vector<Platform::PendingFileRename> report;
    // A negative count means the pending list could not be read. Otherwise it counts the
    // operations that failed, while report lists every operation tried.
    const int failed = Platform::ApplyPendingFileRenames(&report);
    if (failed < 0) return Fail("reboot: cannot read the pending file operations");
    if (report.empty()) std::cout << "No pending file operations.\n";
    for (const auto& op : report) {
        const std::string from = Utf16ToUtf8(op.from);
        std::string line;
        // An empty target marks a delete, and replace picks the "Replaced" wording over "Renamed".
        if (op.to.empty()) {
            line = "Deleted " + from;
        } else {
            line = (op.replace ? "Replaced " : "Renamed ") + from + " -> " + Utf16ToUtf8(op.to);
        }
        std::cout << (op.applied ? "" : "FAILED: ") << line << "\n";
    }
    // Exit code 1 comes only after every operation has been printed, with failed ones marked
    // FAILED.
    if (failed > 0) {
        std::cerr << "norvale-machine: " << failed
                  << " pending operation(s) could not be applied\n";
        return 1;
    }
    return 0;
}

}  // namespace Quarvel::MachineTool
