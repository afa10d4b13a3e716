/*
 * Parses the reg subcommands' switches into RegOptions and prints error messages in reg.exe's
 * wording. Each message helper writes to standard error and returns 1, so a command can return its
 * result directly.
 */
#include "reg_options.h"

#include <iostream>

#include "common/text_convert.h"

namespace Quarvel::MachineTool {

// The operation is given in upper case, so "QUERY" prints `Type "REG query /?"`.
int SyntaxError(std::string_view operation) {
    std::cerr << "ERROR: Invalid syntax.\nType \"REG " << AsciiLower(operation)
              << " /?\" for usage.\n";
    return 1;
}

int InvalidKeyName(std::string_view operation) {
    std::cerr << "ERROR: Invalid key name.\nType \"REG " << AsciiLower(operation)
              << " /?\" for usage.\n";
    return 1;
}

// Not-found codes for a key or a path share one message. Other codes are printed by number.
int RegistryError(LONG code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            std::cerr << "ERROR: The system was unable to find the specified registry key or "
                         "value.\n";
            break;
        case ERROR_ACCESS_DENIED:
            std::cerr << "ERROR: Access is denied.\n";
            break;
        default:
            std::cerr << "ERROR: The registry operation failed with error " << code << ".\n";
            break;
    }
    return 1;
}

namespace {

// "/x", "/xy" and "/reg:…" are switches; anything else (a Linux file path) is an argument.
bool LooksLikeSwitch(std::string_view arg) {
    if (StartsWithNoCase(Utf8ToUtf16(arg), u"/reg:")) return true;
    if (arg.size() < 2 || arg.size() > 3 || arg[0] != '/') return false;
    for (char c : arg.substr(1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

}  // namespace

// /s takes a separator argument for add and means recursion for every other operation. A switch
// whose argument is missing, such as a final "/v", falls through to LooksLikeSwitch and is a
// syntax error. A repeated switch keeps its last argument.
bool ParseRegOptions(const Args& args, std::string_view operation, RegOptions* options) {
    const bool adding = EqualsNoCase(operation, "add");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasNext = i + 1 < args.size();
        if (SwitchIs(arg, "/v") && hasNext) {
            options->valueName = args[++i];
        } else if (SwitchIs(arg, "/ve")) {
            options->defaultValue = true;
        } else if (SwitchIs(arg, "/va")) {
            options->allValues = true;
        } else if (SwitchIs(arg, "/s") && adding && hasNext) {
            options->separator = args[++i];
        } else if (SwitchIs(arg, "/s") && !adding) {
            options->recurse = true;
        } else if (SwitchIs(arg, "/f")) {
            options->force = true;
        } else if (SwitchIs(arg, "/y")) {
            options->overwriteFile = true;
        } else if (SwitchIs(arg, "/t") && hasNext) {
            options->type = args[++i];
        } else if (SwitchIs(arg, "/d") && hasNext) {
            options->data = args[++i];
        } else if (SwitchIs(arg, "/reg:32")) {
            options->view = Platform::KEY_WOW64_32KEY;
        } else if (SwitchIs(arg, "/reg:64")) {
            options->view = Platform::KEY_WOW64_64KEY;
        } else if (arg == "--json") {
            options->json = true;
        } else if (LooksLikeSwitch(arg)) {
            SyntaxError(operation);
            return false;
        } else {
            options->positional.push_back(arg);
        }
    }
    // Only one of /v, /ve and /va may be given; repeated /v still counts once.
    const int names = (options->valueName ? 1 : 0) + options->defaultValue + options->allValues;
    if (names > 1) {
        SyntaxError(operation);
        return false;
    }
    return true;
}

}  // namespace Quarvel::MachineTool
