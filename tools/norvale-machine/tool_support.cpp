/*
 * Shared helpers for every command: the one-line error with exit code 1, a yes/no prompt, switch
 * matching without case, and help detection.
 */
#include "tool_support.h"

#include <iostream>

#include "common/text_convert.h"

namespace Quarvel::MachineTool {

int Fail(std::string_view message) {
    std::cerr << "norvale-machine: " << message << "\n";
    return 1;
}

bool AskYesNo(std::string_view question) {
    std::cout << question << std::flush;
    std::string answer;
    // End of input counts as no. The newline keeps the next output off the prompt line.
    if (!std::getline(std::cin, answer)) {
        std::cout << "\n";
        return false;
    }
    return EqualsNoCase(answer, "yes") || EqualsNoCase(answer, "y");
}

bool SwitchIs(std::string_view arg, std::string_view name) {
    return EqualsNoCase(arg, name);
}

bool WantsHelp(const Args& args) {
    for (const auto& arg : args) {
        // Help switches match exactly, with case, anywhere in the arguments.
        if (arg == "--help" || arg == "/?") return true;
    }
    return false;
}

}  // namespace Quarvel::MachineTool
