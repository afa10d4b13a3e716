/*
 * Stores the served files under a normalized key, with leading slashes stripped and letters
 * lowercased. When no content type is given, it picks a MIME type from the key's extension. Add
 * and Find use the same key, so "/Page/Index.HTML" and "page/index.html" name one entry.
 */
#include "ui/resource_table.h"

#include <array>
#include <utility>

#include "common/text_convert.h"

namespace Quarvel::UI {

namespace {

std::string Key(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return AsciiLower(path);
}

std::string TypeByExtension(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
    }};
    // The suffixes are matched against the lowercased key, so extensions in capitals match too.
    // The first suffix that fits wins, and "x.woff2" does not end with ".woff".
    for (const auto& [extension, type] : kTypes) {
        if (key.ends_with(extension)) return std::string(type);
    }
    // Used for any other extension and for a path without one.
    return "application/octet-stream";
}

}  // namespace

void ResourceTable::Add(std::string_view path, std::string bytes, std::string contentType) {
    std::string key = Key(path);
    if (contentType.empty()) contentType = TypeByExtension(key);
    // A second Add with the same key replaces the earlier bytes and type.
    resources_[std::move(key)] = {std::move(bytes), std::move(contentType)};
}

const Resource* ResourceTable::Find(std::string_view path) const {
    const auto it = resources_.find(Key(path));
    return it == resources_.end() ? nullptr : &it->second;
}

}  // namespace Quarvel::UI
