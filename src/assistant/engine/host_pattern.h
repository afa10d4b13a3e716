// The pattern that finds a hosts-file line mapping one host name: a line start, a run of
// blanks, digits and dots (the address, possibly after blank lines), the name as the line's
// first and only name, optional blanks, and the line end or a comment whose last character
// before the line end is a blank. Matched case-insensitively against the hosts text with its
// line ends made "\n" and one "\n" added at each end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace Quarvel::Assistant {

// Every character of the name that means something in a pattern is escaped, so that a name
// from the configuration can only ever match itself.
std::string HostPattern(std::string_view host);

// The compiled pattern (case-insensitive, UTF-8 text); check ok() before use.
std::unique_ptr<RE2> CompileHostPattern(std::string_view host);

}  // namespace Quarvel::Assistant
