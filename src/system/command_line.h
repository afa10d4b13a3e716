// Windows command lines: splitting by the rules of CommandLineToArgvW.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Quarvel::System {

// The program name runs to the next double quote when the line starts with one, else to the
// first blank or tab, without any escape. The arguments after it follow the backslash and quote
// rules: 2n backslashes before a quote give n backslashes and the quote opens or closes a quoted
// part; 2n+1 give n backslashes and a literal quote; inside quotes a doubled quote is a literal
// one; other backslashes are literal. An empty line gives no arguments.
std::vector<std::u16string> CommandLineToArgv(std::u16string_view line);

}  // namespace Quarvel::System
