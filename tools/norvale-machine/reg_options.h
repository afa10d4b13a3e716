// The switches of the reg commands in reg.exe's syntax, and reg.exe's messages.
#pragma once

#include <optional>
#include <string>

#include "platform/registry_api.h"
#include "reg_key_path.h"
#include "tool_support.h"

namespace Quarvel::MachineTool {

struct RegOptions {
    std::vector<std::string> positional;   // key, file …
    std::optional<std::string> valueName;  // /v
    bool defaultValue = false;             // /ve
    bool allValues = false;                // /va
    bool recurse = false;                  // /s (query)
    std::string separator;                 // /s (add)
    bool force = false;                    // /f
    bool overwriteFile = false;            // /y
    std::optional<std::string> type;       // /t
    std::optional<std::string> data;       // /d
    Platform::REGSAM view = 0;             // /reg:32, /reg:64
    bool json = false;                     // --json
};

// False (after printing reg.exe's syntax error for the operation) for an unknown switch or
// a switch without its argument.
bool ParseRegOptions(const Args& args, std::string_view operation, RegOptions* options);

// reg.exe's messages, on standard error, returning the exit code 1.
int SyntaxError(std::string_view operation);
int InvalidKeyName(std::string_view operation);
int RegistryError(LONG code);

inline constexpr const char* kSuccess = "The operation completed successfully.";
inline constexpr const char* kCancelled = "The operation was canceled by the user.";

}  // namespace Quarvel::MachineTool
