/*
 * Implements PathAppendW. It joins two Windows paths with a single backslash, lets a second path
 * with a drive or UNC prefix replace the first, and canonicalizes the result, failing at MAX_PATH.
 */
#include <vector>

#include "platform/file_api.h"

namespace Quarvel::Platform {

namespace {

bool HasDrive(std::u16string_view path) {
    return path.size() >= 2 && path[1] == u':';
}
bool IsUnc(std::u16string_view path) {
    return path.substr(0, 2) == u"\\\\";
}

// PathCanonicalizeW: "." dropped, ".." takes the component before it but never the root.
std::u16string Canonicalize(std::u16string_view path) {
    std::u16string root;
    std::size_t keep = 0;  // components a ".." may not remove (a share's server and name)
    if (HasDrive(path)) {
        root = std::u16string(path.substr(0, 2)) + u"\\";
        path.remove_prefix(2);
    } else if (IsUnc(path)) {
        root = u"\\\\";
        keep = 2;
    } else if (!path.empty() && path[0] == u'\\') {
        root = u"\\";
    }
    const bool trailing = !path.empty() && path.back() == u'\\';
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    // The loop runs while start <= size so the component after the last separator is read too;
    // "a\b" yields a, then b.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view part = path.substr(start, end - start);
        if (part == u"..") {
            // '..' never pops below keep, so \\server\share\..\.. stays \\server\share, and
            // C:\a\..\.. gives C:\.
            if (parts.size() > keep) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string out = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += u'\\';
        out += parts[i];
    }
    if (trailing && !parts.empty()) out += u'\\';
    // An empty result, as from "." alone, becomes "\".
    return out.empty() ? u"\\" : out;
}

}  // namespace

BOOL PathAppendW(std::u16string& path, std::u16string_view more) {
    if (!IsUnc(more)) {
        while (!more.empty() && more[0] == u'\\') more.remove_prefix(1);
    }
    std::u16string combined;
    if (HasDrive(more) || IsUnc(more)) {
        combined = more;
    } else if (more.empty() || path.empty() || path.back() == u'\\') {
        combined = path + std::u16string(more);
    } else {
        combined = path + u"\\" + std::u16string(more);
    }
    std::u16string result = Canonicalize(combined);
    // Both the input and the result must be shorter than MAX_PATH; on failure path is left
    // unchanged.
    if (path.size() >= MAX_PATH || result.size() >= MAX_PATH) return FALSE;
    path = std::move(result);
    return TRUE;
}

}  // namespace Quarvel::Platform
