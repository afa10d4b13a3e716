// The sites the user put into Internet Explorer's compatibility view: the binary value
// "UserFilter" under Software\Microsoft\Internet Explorer\BrowserEmulation\ClearableListData.
#pragma once

#include <string_view>

namespace Quarvel::Browser::IE {

// True when an entry of the list matches the domain over the entry's length, ignoring case.
bool IsInCompatibilityList(std::u16string_view domain);
// True when the domain is in the list afterwards (already there, or appended and written).
bool AddToCompatibilityList(std::u16string_view domain);

}  // namespace Quarvel::Browser::IE
