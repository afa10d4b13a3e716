// What Windows the assistant runs on: the display text for the page and the generation test.
#pragma once

#include <string>

#include "common/win32_types.h"

namespace Quarvel::System {

// "Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位" and the like: the product from the version
// record and kernel32.dll's product version, the edition, the service pack, the build and the
// bitness. "Error" when the version or kernel32.dll's version resource cannot be read;
// "未知版本的Windows" before Windows 2000.
std::u16string GetOsVersionString();

// True when GetVersionExW succeeds and reports a major version above 5; the outputs, each
// optional, are filled whenever the call succeeds.
bool IsVistaOrLater(DWORD* major = nullptr, DWORD* minor = nullptr, DWORD* build = nullptr);

}  // namespace Quarvel::System
