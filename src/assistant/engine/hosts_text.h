// The hosts file's text as the "host" kind searches and edits it: line ends made "\n" and one
// "\n" added at each end, so that every line starts behind a "\n" and ends before one.
#pragma once

#include <string>
#include <string_view>

#include <re2/re2.h>

namespace Quarvel::Assistant {

class HostsText {
  public:
    // The file's bytes; remembers whether they used "\r\n" line ends.
    void Load(std::string bytes);
    // Whether a line maps the host name (see host_pattern.h).
    bool Maps(std::string_view host) const;
    // Replaces every line that maps the name, left to right, by a single "\n".
    void RemoveMappings(std::string_view host);
    // The bytes to write back: without the added line ends, with the file's own ones.
    std::string FileBytes() const;

  private:
    bool Maps(std::string_view host, const RE2& pattern) const;

    std::string text_;
    // text_ holds the "\n" at each end (after an edit); without, they are implied.
    bool framed_ = false;
    bool crlf_ = false;
};

}  // namespace Quarvel::Assistant
