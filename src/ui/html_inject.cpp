/*
 * Inserts a script element into an HTML page right after its head start tag, or else its html
 * start tag. Tags are looked for in a lower-cased copy of the page, so case does not matter, and
 * the offset found there is used to split the original text.
 */
#include "ui/html_inject.h"

#include "common/text_convert.h"

namespace Quarvel::UI {

namespace {

// The offset just past the start tag `<name ...>`, or npos. `lowered` is the page in lower case.
std::size_t AfterStartTag(std::string_view lowered, std::string_view name) {
    const std::string open = "<" + std::string(name);
    for (std::size_t at = lowered.find(open); at != std::string_view::npos;
         at = lowered.find(open, at + 1)) {
        const std::size_t next = at + open.size();
        if (next >= lowered.size()) return std::string_view::npos;
        const char c = lowered[next];
        // The character after the name must end the tag name, so "<header>" is skipped when
        // looking for "<head" and the search moves on.
        if (c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/') {
            const std::size_t close = lowered.find('>', next);
            // A tag with no closing '>' gives npos, and the caller then tries the next tag name.
            return close == std::string_view::npos ? close : close + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string InjectScript(std::string_view html, std::string_view script) {
    const std::string lowered = AsciiLower(html);
    std::size_t at = AfterStartTag(lowered, "head");
    if (at == std::string::npos) at = AfterStartTag(lowered, "html");
    if (at == std::string::npos) at = 0;
    std::string out;
    // The 20 extra bytes cover the 17 characters of "<script>" and "</script>".
    out.reserve(html.size() + script.size() + 20);
    out.append(html.substr(0, at));
    out.append("<script>").append(script).append("</script>");
    out.append(html.substr(at));
    return out;
}

}  // namespace Quarvel::UI
