// Where the last successfully fetched configuration of a URL is kept.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::Assistant {

// <Internet cache>\Content.IE5\<lower-case hex MD5 of the URL's UTF-8>.mdc; empty when the
// cache folder cannot be obtained.
std::u16string GetCachePath(std::u16string_view url);

}  // namespace Quarvel::Assistant
