/*
 * Brings navigation targets to one comparable form. The fragment is cut off and the text
 * lower-cased. A drive or UNC path is rewritten as a file URL, and text that already has a scheme
 * is kept as it is. Two results are then compared with a single trailing slash ignored.
 */
#include "ui/url_normalize.h"

#include <glib.h>

namespace Quarvel::UI {

namespace {

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

// CharLowerW on the basic multilingual plane; surrogates stay as they are.
std::u16string LowerText(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) {
        if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(g_unichar_tolower(c));
    }
    return out;
}

void AppendEscaped(std::u16string& out, std::u16string_view part) {
    for (const char16_t c : part) {
        if (c == u'\\') {
            out += u'/';
        } else if (c == u' ') {
            out += u"%20";
        } else if (c == u'%') {
            out += u"%25";
        } else {
            out += c;
        }
    }
}

std::u16string_view WithoutTrailingSlash(std::u16string_view url) {
    // Only one slash is removed, so "a//" and "a" still differ.
    if (!url.empty() && url.back() == u'/') url.remove_suffix(1);
    return url;
}

}  // namespace

bool PathIsURLW(std::u16string_view text) {
    const auto colon = text.find(u':');
    // A colon at index 0 or 1 is not taken for a scheme, so the drive path "c:\x" is not a URL.
    if (colon == std::u16string_view::npos || colon < 2 || !IsAsciiLetter(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char16_t c = text[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return true;
}

HRESULT UrlCreateFromPathW(std::u16string_view path, std::u16string& url) {
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == u':' && IsSlash(path[2])) {
        url = u"file:///";
        AppendEscaped(url, path);
        return S_OK;
    }
    if (path.size() > 2 && path[0] == u'\\' && path[1] == u'\\') {
        url = u"file://";
        AppendEscaped(url, path.substr(2));
        return S_OK;
    }
    return E_INVALIDARG;
}

std::u16string NormalizeUrl(std::u16string_view url) {
    const auto hash = url.rfind(u'#');
    if (hash != std::u16string_view::npos) url = url.substr(0, hash);
    std::u16string lowered = LowerText(url);
    if (PathIsURLW(lowered)) return lowered;
    std::u16string fileUrl;
    return UrlCreateFromPathW(lowered, fileUrl) == S_OK ? fileUrl : lowered;
}

bool SameUrlIgnoringTrailingSlash(std::u16string_view a, std::u16string_view b) {
    return WithoutTrailingSlash(a) == WithoutTrailingSlash(b);
}

}  // namespace Quarvel::UI
