#include "assistant/engine/hosts_text.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "assistant/engine/host_pattern.h"

namespace Quarvel::Assistant {

namespace {

constexpr char kAsciiCaseBit = 0x20;

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | kAsciiCaseBit) : c;
}

// The characters the pattern's leading run takes: white space, digits and dots.
bool InLeadingRun(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '0' && c <= '9') || c == '.';
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where the name occurs, ignoring the case of ASCII letters: every match of the pattern holds
// the name, so only the text around these places can match, and a file with a million lines
// and no such place is passed over at the speed of a plain search.
std::vector<std::size_t> Occurrences(const std::string& text, std::string_view name) {
    std::vector<std::size_t> places;
    if (name.empty()) return places;
    struct FoldedHash {
        std::size_t operator()(char c) const { return std::hash<char>()(FoldAscii(c)); }
    };
    struct FoldedEqual {
        bool operator()(char a, char b) const { return FoldAscii(a) == FoldAscii(b); }
    };
    const std::boyer_moore_horspool_searcher searcher(name.begin(), name.end(), FoldedHash(),
                                                      FoldedEqual());
    for (auto at = text.begin();;) {
        const auto [first, last] = searcher(at, text.end());
        if (first == text.end()) break;
        places.push_back(static_cast<std::size_t>(first - text.begin()));
        at = first + 1;
    }
    return places;
}

// The part of the hosts text that every match with the name at `place` lies in: back over the
// run of white space, digits and dots before it (the match's "\n" is part of that run),
// forward over the white space after it and, when a comment follows, past the end of that line.
// Without its frame, the text stands for itself with a "\n" at each end; the window then gets
// that "\n" where it reaches an end.
std::string WindowText(const std::string& text, bool framed, std::size_t place,
                       std::size_t length) {
    std::size_t begin = place;
    while (begin > 0 && InLeadingRun(text[begin - 1])) --begin;
    std::size_t end = place + length;
    while (end < text.size() && IsSpace(text[end])) ++end;
    if (end < text.size() && text[end] == '#') {
        const std::size_t lineEnd = text.find('\n', end);
        // The comment's last blank may be that line end itself, with the match's "\n" on the
        // (empty) line after it.
        end = lineEnd == std::string::npos ? text.size() : std::min(text.size(), lineEnd + 2);
    }
    std::string window;
    window.reserve(end - begin + 2);
    if (!framed && begin == 0) window += '\n';
    window.append(text, begin, end - begin);
    if (!framed && end == text.size()) window += '\n';
    return window;
}

}  // namespace

void HostsText::Load(std::string bytes) {
    crlf_ = bytes.find("\r\n") != std::string::npos;
    if (crlf_) {
        // "\r\n" becomes "\n" in place: the text only shrinks.
        std::size_t out = 0;
        for (std::size_t in = 0; in < bytes.size(); ++in) {
            if (bytes[in] == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n') continue;
            bytes[out++] = bytes[in];
        }
        bytes.resize(out);
    }
    // The "\n" at each end stays implied until an edit needs it, so that a large file is not
    // copied to be searched.
    text_ = std::move(bytes);
    framed_ = false;
}

bool HostsText::Maps(std::string_view host) const {
    const auto pattern = CompileHostPattern(host);
    return pattern->ok() && Maps(host, *pattern);
}

bool HostsText::Maps(std::string_view host, const RE2& pattern) const {
    for (const std::size_t place : Occurrences(text_, host)) {
        if (RE2::PartialMatch(WindowText(text_, framed_, place, host.size()), pattern)) return true;
    }
    return false;
}

void HostsText::RemoveMappings(std::string_view host) {
    const auto pattern = CompileHostPattern(host);
    if (!pattern->ok() || !Maps(host, *pattern)) return;
    if (!framed_) {
        text_.insert(text_.begin(), '\n');
        text_ += '\n';
        framed_ = true;
    }
    RE2::GlobalReplace(&text_, *pattern, "\n");
}

std::string HostsText::FileBytes() const {
    std::string copy = text_;
    if (framed_ && copy.size() > 1) {
        if (copy.front() == '\n') copy.erase(0, 1);
        if (!copy.empty() && copy.back() == '\n') copy.pop_back();
    }
    if (!crlf_) return copy;
    std::string out;
    out.reserve(copy.size() + copy.size() / 16);
    for (const char c : copy) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace Quarvel::Assistant
