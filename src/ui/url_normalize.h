// URL normalisation for navigation: the dialog compares a navigation target with the current
// page in this form and cancels a navigation to the same URL.
#pragma once

#include <string>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::UI {

// PathIsURLW: the text starts with a scheme of two or more characters and a colon.
bool PathIsURLW(std::u16string_view text);
// UrlCreateFromPathW: a drive path ("c:\dir\a b.htm") or UNC path ("\\host\share\x") as a file
// URL, with space and percent escaped. E_INVALIDARG for any other text.
HRESULT UrlCreateFromPathW(std::u16string_view path, std::u16string& url);
// Cuts everything from the last "#" on, lower-cases, and turns a path into a file URL;
// when that last step fails the lower-cased text is kept.
std::u16string NormalizeUrl(std::u16string_view url);
// UrlCompareW(a, b, fIgnoreSlash = TRUE) == 0.
bool SameUrlIgnoringTrailingSlash(std::u16string_view a, std::u16string_view b);

}  // namespace Quarvel::UI
