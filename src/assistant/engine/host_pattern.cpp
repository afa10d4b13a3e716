#include "assistant/engine/host_pattern.h"

namespace Quarvel::Assistant {

namespace {

// The white space and the "any character" of the ECMAScript grammar on narrow text: RE2's own
// \s lacks the vertical tab, and its "." also takes a carriage return.
constexpr std::string_view kSpace = "[\\t\\n\\v\\f\\r ]";
constexpr std::string_view kAnyInLine = "[^\\n\\r]";

}  // namespace

std::string HostPattern(std::string_view host) {
    std::string pattern = "\\n[\\t\\n\\v\\f\\r \\d\\.]+";
    pattern += RE2::QuoteMeta(re2::StringPiece(host.data(), host.size()));
    pattern.append(kSpace).append("*(\\n|#").append(kAnyInLine).append("+");
    pattern.append(kSpace).append("\\n)");
    return pattern;
}

std::unique_ptr<RE2> CompileHostPattern(std::string_view host) {
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    return std::make_unique<RE2>(HostPattern(host), options);
}

}  // namespace Quarvel::Assistant
