// What every command of norvale-machine shares: its arguments, the machine's text output
// (UTF-8), yes/no prompts and the one-line error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Quarvel::MachineTool {

using Args = std::vector<std::string>;

// Prints "norvale-machine: <message>" on standard error; returns the exit code 1.
int Fail(std::string_view message);

// Asks on standard output and reads the answer from standard input; false when the answer
// is not yes or there is none.
bool AskYesNo(std::string_view question);

// Case-insensitive comparison of ASCII switches ("/F" and "/f").
bool SwitchIs(std::string_view arg, std::string_view name);

bool WantsHelp(const Args& args);

}  // namespace Quarvel::MachineTool
